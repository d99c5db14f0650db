// A study of 1,000,000 readings (ten scans of 100,000): saved and loaded in the compressed study
// form, beside the same readings written as indented XML text and parsed back by pugixml, with the
// number conversions, as the reference. Goals: our load at least as fast as pugixml's, and our
// file smaller than the text.
#include <charconv>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#include <random>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "data/Studies.h"
#include "data/StudyNumbers.h"

namespace {

constexpr int kScans = 10;
constexpr int kReadingsPerScan = 100000;

// An analogue study at the finest increment, with intensities spread over eight decades.
void FillStudy(TStudy& study) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> decades(-14, -6);
    study.SetTitle(QStringLiteral("Benchmark"));
    study.SetDateTime(45123.5);
    study.SetKind(skAnalogue);
    for (int s = 0; s < kScans; ++s) {
        TScannedData* scan = study.AddScan();
        scan->ScanSettings.EffectiveGain = 9;
        scan->ScanSettings.SEMVoltage = 1200;
        for (int k = 0; k < kReadingsPerScan; ++k)
            scan->Add(1 + k * 0.01, std::pow(10.0, decades(random)));
    }
}

// The same study as pugixml writes it: the element tree of the study file, indented by three
// blanks as the system's own text form is.
void WriteTextWithPugixml(const TStudy& study, const QString& fileName) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("AdvancedList_XML_DOCUMENT");
    root.append_child("Title").text().set(study.Title().toUtf8().constData());
    root.append_child("Date_time").text().set("05-07-2023 12:00:00");
    root.append_child("Kind").text().set(int(study.Kind()));
    pugi::xml_node scans = root.append_child("Scans");
    char text[studynumbers::kTextCapacity + 1];
    const auto set = [&](pugi::xml_node node, std::string_view value) {
        std::memcpy(text, value.data(), value.size());
        text[value.size()] = 0;
        node.text().set(text);
    };
    for (int s = 0; s < study.Count(); ++s) {
        const TScannedData* scan = study.GetItem(s);
        pugi::xml_node element = scans.append_child("Scan");
        element.append_child("Title").text().set(scan->Title().toUtf8().constData());
        element.append_child("EffectiveGain").text().set(scan->ScanSettings.EffectiveGain);
        element.append_child("SEMVoltage").text().set("1200");
        element.append_child("Kind").text().set(int(scan->Kind()));
        pugi::xml_node peaks = element.append_child("Peaks");
        for (int k = 0; k < scan->Count(); ++k) {
            pugi::xml_node peak = peaks.append_child("Peak");
            set(peak.append_child("Mass"), studynumbers::MassText(scan->GetItem(k)->Mass(), false, text));
            set(peak.append_child("Intensity"),
                studynumbers::IntensityText(scan->GetItem(k)->Intensity(), text));
        }
    }
    document.save_file(fileName.toLocal8Bit().constData(), "   ");
}

double ToDouble(const char* text) {
    double value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

struct TFiles {
    TFiles() {
        FillStudy(Study);
        Compressed = Folder.filePath(QStringLiteral("study.kzcs"));
        Text = Folder.filePath(QStringLiteral("study.xml"));
        Study.SaveToXMLFile(Compressed, true);
        WriteTextWithPugixml(Study, Text);
    }
    QTemporaryDir Folder;
    TStudy Study;
    QString Compressed;
    QString Text;
};

TFiles& Files() {
    static TFiles files;
    return files;
}

void SetCounters(benchmark::State& state, const QString& fileName) {
    state.counters["readings"] = double(kScans) * kReadingsPerScan;
    state.counters["file_MB"] = double(QFileInfo(fileName).size()) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(fileName).size());
}

void BM_StudySaveCompressed(benchmark::State& state) {
    TFiles& files = Files();
    const QString out = files.Folder.filePath(QStringLiteral("saved.kzcs"));
    for (auto _ : state)
        files.Study.SaveToXMLFile(out, true);
    SetCounters(state, out);
}

void BM_StudyLoadCompressed(benchmark::State& state) {
    TFiles& files = Files();
    TStudy study;
    for (auto _ : state) {
        study.LoadFromXMLFile(files.Compressed, true);
        benchmark::DoNotOptimize(study.GetItem(kScans - 1)->Total);
    }
    SetCounters(state, files.Compressed);
}

void BM_PugixmlSaveText(benchmark::State& state) {
    TFiles& files = Files();
    const QString out = files.Folder.filePath(QStringLiteral("saved.xml"));
    for (auto _ : state)
        WriteTextWithPugixml(files.Study, out);
    SetCounters(state, out);
}

// Parses the text and converts every reading into plain vectors, which is less than the study
// does with its readings: each is an object of its own in an owned list.
void BM_PugixmlLoadText(benchmark::State& state) {
    TFiles& files = Files();
    const std::string path = files.Text.toLocal8Bit().toStdString();
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_file(path.c_str())) {
            state.SkipWithError("pugixml could not parse the text");
            return;
        }
        std::vector<std::vector<std::pair<double, double>>> scans;
        for (pugi::xml_node scan : document.first_child().child("Scans").children("Scan")) {
            std::vector<std::pair<double, double>>& readings = scans.emplace_back();
            for (pugi::xml_node peak : scan.child("Peaks").children("Peak"))
                readings.emplace_back(ToDouble(peak.child_value("Mass")),
                                      ToDouble(peak.child_value("Intensity")));
        }
        benchmark::DoNotOptimize(scans.back().back().second);
    }
    SetCounters(state, files.Text);
}

}  // namespace

BENCHMARK(BM_StudySaveCompressed)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PugixmlSaveText)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_StudyLoadCompressed)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PugixmlLoadText)->Unit(benchmark::kMillisecond)->MinTime(2);

BENCHMARK_MAIN();
