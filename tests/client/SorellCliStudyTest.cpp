// sorell-cli's study verbs, run as the built program on study files the data layer wrote: shown,
// exported as CSV and imported again; damaged input fails without touching the output. Also the
// advice a user without access to a serial device gets.
#include <chrono>
#include <unistd.h>

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "data/Studies.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempFolder.h"

using namespace std::chrono_literals;

namespace {

// Exit stays -1 when the program could not start or did not end normally, so it never matches the
// 0, 1 or 2 the tests expect.
struct TRun {
    int Exit = -1;
    QString Out;
    QString Err;
};

// `locale` (for example "en_US.UTF-8") is the regional format the program sees.
TRun RunCli(const QStringList& arguments, const QString& locale = {}) {
    // Each call starts a fresh process; the locale, when given, changes only this run's
    // environment.
    QProcess process;
    // LC_ALL outranks the other locale variables, so the run gets the given format whatever the
    // machine is set to.
    if (!locale.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), locale);
        process.setProcessEnvironment(environment);
    }
    process.start(QStringLiteral(SORELL_CLI_EXECUTABLE), arguments);
    // Returns Exit -1 with empty outputs.
    if (!process.waitForStarted(10000))
        return {};
    // Closing stdin at once means a program that reads its input sees the end of it instead of
    // waiting.
    process.closeWriteChannel();
    // Waits at most 60 s; the exit code and the outputs are read afterwards either way.
    testsupport::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 60s);
    // A crash counts as -1, never as the code the process had before it.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Seventeen significant digits reproduce any double exactly, so two texts are equal only when the
// mass and intensity values are equal.
QString Reading(double mass, double intensity) {
    return QStringLiteral("%1:%2").arg(mass, 0, 'g', 17).arg(intensity, 0, 'g', 17);
}

// Readings are turned into texts so that a failed comparison prints every mass and intensity.
QStringList Readings(const TScannedData& scan) {
    QStringList readings;
    for (int i = 0; i < scan.Count(); ++i)
        readings << Reading(scan.GetItem(i)->Mass(), scan.GetItem(i)->Intensity());
    return readings;
}

class SorellCliStudy : public ::testing::Test {
protected:
    // Every test writes into this temporary folder, so without it nothing can run.
    void SetUp() override { ASSERT_TRUE(Folder.IsValid()); }

    // An analogue study of two scans as a scan window saves it.
    QString WriteTwoScanStudy() {
        // Five readings in all, with masses 2 to 44.1 across both scans; the notes hold a line
        // break so the test of the show verb can check its indenting.
        TStudy study;
        study.SetKind(skAnalogue);
        study.SetTitle(QStringLiteral("Chamber B"));
        study.SetDateTime(46000.5);
        study.UserFullName = QStringLiteral("R. Operator");
        study.Notes = QStringLiteral("after bake-out\nvalve 3 closed");
        TScannedData* first = study.AddScan();
        first->SetTitle(QStringLiteral("before"));
        first->Add(12, 1.5e-10);
        first->Add(12.5, 2.25e-11);
        first->Add(28.02, 3.125e-9);
        TScannedData* second = study.AddScan();
        second->SetTitle(QStringLiteral("after"));
        second->Add(2, 0.000000001234);
        second->Add(44.1, 7e-12);
        const QString path = Folder.Path(QStringLiteral("chamber.kzcs"));
        // Saved the way the data layer writes studies, which is the form the program reads.
        study.SaveToXMLFile(path, true);
        return path;
    }

    testsupport::TTempFolder Folder;
};

// Masses are shown with three decimals; the study's range spans both scans, and the second line of
// the notes is indented by four spaces.
TEST_F(SorellCliStudy, ShowsWhatTheStudyHolds) {
    const TRun run = RunCli({"study", "show", WriteTwoScanStudy()});
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    for (const char* line :
         {"Title: Chamber B", "Kind: analogue", "Originator: R. Operator", "Scans: 2", "Readings: 5",
          "Mass range: 2.000 to 44.100", "Notes: after bake-out\n    valve 3 closed",
          "Scan 1: before, 3 readings, mass 12.000 to 28.020",
          "Scan 2: after, 2 readings, mass 2.000 to 44.100"})
        EXPECT_TRUE(run.Out.contains(QLatin1String(line))) << line << "\n" << run.Out.toStdString();
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();
}

TEST_F(SorellCliStudy, ExportsTheProgramsCsvAndImportsItBack) {
    const QString study = WriteTwoScanStudy();
    const QString csv = Folder.Path(QStringLiteral("chamber.csv"));
    // With "," as decimal mark, each scan becomes its title line, then quoted mass;intensity pairs
    // with CR LF; for example 0.000000001234 becomes "1,234E-9".
    TRun run = RunCli({"study", "export", "--decimal-mark", ",", study, csv});
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("Wrote %1: 2 scans, 5 readings\n").arg(csv));
    EXPECT_EQ(testsupport::FileBytes(csv),
              "before\r\n\"12,000\";\"1,5E-10\"\r\n\"12,500\";\"2,25E-11\"\r\n\"28,020\";\"3,125E-9\"\r\n"
              "after\r\n\"2,000\";\"1,234E-9\"\r\n\"44,100\";\"7E-12\"\r\n");

    const QString back = Folder.Path(QStringLiteral("back.kzcs"));
    // The imported study takes its title from the CSV file's name, "chamber"; the readings must
    // come back equal to all 17 digits.
    run = RunCli({"study", "import", "--decimal-mark", ",", csv, back});
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    TStudy original;
    original.LoadFromXMLFile(study, true);
    TStudy imported;
    imported.LoadFromXMLFile(back, true);
    EXPECT_EQ(imported.Title(), "chamber");
    EXPECT_EQ(imported.Kind(), skAnalogue);
    ASSERT_EQ(imported.Count(), original.Count());
    for (int i = 0; i < original.Count(); ++i) {
        EXPECT_EQ(imported.GetItem(i)->Title(), original.GetItem(i)->Title());
        EXPECT_EQ(Readings(*imported.GetItem(i)), Readings(*original.GetItem(i)));
    }
}

TEST_F(SorellCliStudy, ImportsPlainLines) {
    // The form the program's CSV reader takes: unquoted, no title lines.
    const QString csv = Folder.Path(QStringLiteral("plain.csv"));
    // Comma-separated lines with "." as the decimal mark; without title lines the import gives one
    // scan of kind histogram.
    testsupport::WriteFileBytes(csv, "1,2.5E-10\n2,3E-10\n");
    const QString out = Folder.Path(QStringLiteral("plain.kzcs"));
    const TRun run = RunCli({"study", "import", "--decimal-mark", ".", csv, out});
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    TStudy study;
    study.LoadFromXMLFile(out, true);
    EXPECT_EQ(study.Kind(), skHistogram);
    ASSERT_EQ(study.Count(), 1);
    EXPECT_EQ(Readings(*study.GetItem(0)), (QStringList{Reading(1, 2.5e-10), Reading(2, 3e-10)}));
}

TEST_F(SorellCliStudy, ATrendKeepsItsTimesToTheSecond) {
    // A trend exports its times as date-time texts of the user's format, which carry whole
    // seconds; the reader takes numeric dates (as en-US writes them), not month names.
    TStudy trend;
    trend.SetKind(skTrends);
    TScannedData* scan = trend.AddScan();
    const double start = 46000.5;
    // One second is 1/86400 of the time unit; the second reading is 5 s after the first.
    const double second = 1.0 / 86400;
    scan->Add(start, 1e-9);
    scan->Add(start + 5 * second, 2e-9);
    const QString study = Folder.Path(QStringLiteral("trend.kzcs"));
    trend.SaveToXMLFile(study, true);
    const QString csv = Folder.Path(QStringLiteral("trend.csv"));
    const QString back = Folder.Path(QStringLiteral("back.kzcs"));
    // The same locale for export and import, so the import reads back the date-time texts the
    // export wrote.
    const QString locale = QStringLiteral("en_US.UTF-8");
    TRun run = RunCli({"study", "export", study, csv}, locale);
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    run = RunCli({"study", "import", csv, back}, locale);
    ASSERT_EQ(run.Exit, 0) << run.Err.toStdString();
    TStudy imported;
    imported.LoadFromXMLFile(back, true);
    EXPECT_EQ(imported.Kind(), skTrends);
    ASSERT_EQ(imported.Count(), 1);
    ASSERT_EQ(imported.GetItem(0)->Count(), 2);
    // Half a second of tolerance, since the texts keep only whole seconds.
    EXPECT_NEAR(imported.GetItem(0)->GetItem(0)->Mass(), start, second / 2);
    EXPECT_NEAR(imported.GetItem(0)->GetItem(1)->Mass(), start + 5 * second, second / 2);
    // Intensities are exported as numbers and come back exactly.
    EXPECT_EQ(imported.GetItem(0)->GetItem(1)->Intensity(), 2e-9);
}

TEST_F(SorellCliStudy, DamagedInputFailsAndWritesNothing) {
    const QByteArray good = testsupport::FileBytes(WriteTwoScanStudy());
    struct Case {
        const char* name;
        const char* verb;
        QByteArray input;
        const char* error;
    };
    // Where the error is empty, contains() is always true, so only the prefix with the input's
    // name is checked for those cases.
    const Case cases[] = {
        {"not a study file", "export", "just some text, long enough", "Not a compressed XML file!"},
        {"cut short", "export", good.left(good.size() * 2 / 3), ""},
        {"shown cut short", "show", good.left(good.size() / 2), ""},
        {"a bad number", "import", "\"12.000\",\"1.5E-10\"\r\n\"13.000\",\"1.5E-1x\"\r\n",
         "LocalStrToFloat failed for 1.5E-1x"},
        {"no readings", "import", "\r\n", "no readings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString input = Folder.Path(QStringLiteral("input"));
        testsupport::WriteFileBytes(input, c.input);
        // An output that exists already stays as it was; one that does not is not created.
        const QString kept = Folder.Path(QStringLiteral("kept"));
        // Rewritten for each case, so every run starts from the same output.
        testsupport::WriteFileBytes(kept, "previous");
        const QString absent = Folder.Path(QStringLiteral("absent"));
        // The show verb has no output file; it runs once with an empty entry, which picks the
        // three-argument form below.
        const QStringList outputs =
            QLatin1String(c.verb) == QLatin1String("show") ? QStringList{} : QStringList{kept, absent};
        for (const QString& output : outputs.isEmpty() ? QStringList{QString()} : outputs) {
            QStringList arguments{"study", c.verb, "--decimal-mark", ".", input, output};
            if (output.isEmpty())
                arguments = {"study", c.verb, input};
            const TRun run = RunCli(arguments);
            // Damaged input exits 1, unlike usage errors, which exit 2.
            EXPECT_EQ(run.Exit, 1);
            // The reader's own message, after the name of the file it could not read.
            EXPECT_TRUE(run.Err.startsWith(QStringLiteral("sorell-cli: %1: ").arg(input)))
                << run.Err.toStdString();
            EXPECT_TRUE(run.Err.contains(QLatin1String(c.error))) << run.Err.toStdString();
            EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
        }
        EXPECT_EQ(testsupport::FileBytes(kept), "previous");
        EXPECT_FALSE(QFile::exists(absent));
        // Apart from the study written at the start, only the input and the kept output may
        // remain.
        QStringList left = Folder.Entries();
        left.removeAll(QStringLiteral("chamber.kzcs"));
        EXPECT_EQ(left, (QStringList{"input", "kept"})) << "no temporary file is left behind";
    }
}

// Covered are a missing verb, an unknown verb, a missing output, and ";", which is not accepted as
// a decimal mark.
TEST_F(SorellCliStudy, UsageErrorsExitTwo) {
    for (const QStringList& arguments : {QStringList{"study"}, QStringList{"study", "convert", "a", "b"},
                                         QStringList{"study", "export", "only-one"},
                                         QStringList{"study", "import", "--decimal-mark", ";", "a", "b"}}) {
        const TRun run = RunCli(arguments);
        EXPECT_EQ(run.Exit, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.Err.contains(QLatin1String("see --help"))) << run.Err.toStdString();
    }
}

TEST(SorellCliSerial, ADeviceWithoutPermissionSaysHowToGetIt) {
    // The effective user is checked because root opens files whatever their permission bits.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may open every device";
    testsupport::TTempFolder folder;
    const QString device = folder.Path(QStringLiteral("ttyLocked"));
    testsupport::WriteFileBytes(device, "");
    // An empty permission set clears every bit, so opening the file fails for lack of permission.
    ASSERT_TRUE(QFile::setPermissions(device, QFileDevice::Permissions()));
    const TRun run = RunCli({"--serial", device, "READ ID"});
    // The program exits 2 and tells the user, by the device's name, how to get access.
    EXPECT_EQ(run.Exit, 2);
    EXPECT_TRUE(run.Err.contains(QLatin1String("The serial port ") + device)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QLatin1String("sudo adduser $USER"))) << run.Err.toStdString();
}

}  // namespace
