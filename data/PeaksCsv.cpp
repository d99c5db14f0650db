// CSV reading and writing of a peak list. The virtual instrument's stored spectrum is read this
// way; the files are meant for spreadsheets, so they use the user's list separator and number
// format.
#include <QSaveFile>

#include "data/CsvText.h"
#include "data/Peaks.h"
#include "foundation/DelphiFormat.h"
#include "foundation/FileUtils.h"
#include "foundation/NumberFormats.h"
#include "foundation/StringUtils.h"
#include "foundation/UiHooks.h"

void TPeaks::LoadFromCSV(const QString& FileName) {
    // The busy cursor covers reading the file as well as parsing it.
    TBusyCursor busy;
    LoadFromCSVString(FileToStr(FileName));
}

void TPeaks::LoadFromCSVString(const QString& Text) {
    TBusyCursor busy;
    Clear();
    const QString separator(LocalFormat().ListSeparator);
    QString rest = Text;
    while (!rest.isEmpty()) {
        QString line = ExtractLine(rest).trimmed();
        if (line.isEmpty())
            continue;
        // Quotes are not removed: a quoted number does not parse and says so.
        const QString massText = GetToken(line, separator).trimmed();
        const QString intensityText = GetToken(line, separator).trimmed();
        const double mass = MassFromText(massText, FKind);
        Add(mass, LocalStrToFloat(intensityText));
    }
    AutoDetectKind();
    FindWeightLimits();
}

QString TPeaks::csvLine(int index, bool UseLocalSettings) const {
    const TPeak* peak = Items(index);
    return csvtext::ReadingLine(peak->Mass(), peak->Intensity(), FKind, UseLocalSettings);
}

void TPeaks::SaveToCSV(const QString& FileName, bool UseLocalSettings) const {
    csvtext::TCsvFile file(FileName);
    for (int i = 0; i < Count(); ++i)
        file.WriteLine(csvLine(i, UseLocalSettings));
    file.Commit();
}
