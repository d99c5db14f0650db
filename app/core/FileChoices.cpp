/*
 * Maps a file name's lower-cased extension to what Save writes or what the import does. It also
 * writes a study in the two data formats and picks the mass axis title for a study kind.
 */
#include "app/core/FileChoices.h"

#include <algorithm>
#include <iterator>

#include "data/Studies.h"
#include "foundation/FileUtils.h"

namespace {

struct TSaveExtension {
    const char* Extension;
    TSaveFormat Format;
};

// Extensions are compared lower-cased, so "Scan.CSV" gives Csv; an extension with no row here
// gives None.
constexpr TSaveExtension SaveExtensions[] = {
    {"png", TSaveFormat::Png}, {"bmp", TSaveFormat::Bmp},    {"tee", TSaveFormat::NativeChart},
    {"csv", TSaveFormat::Csv}, {"kzcs", TSaveFormat::Study},
};

}  // namespace

TSaveFormat SaveFormatOf(const QString& FileName) {
    const QString extension = FileExtensionLower(FileName);
    const auto row =
        std::find_if(std::begin(SaveExtensions), std::end(SaveExtensions),
                     [&](const TSaveExtension& e) { return extension == QLatin1String(e.Extension); });
    return row == std::end(SaveExtensions) ? TSaveFormat::None : row->Format;
}

bool SaveStudyAs(TStudy& Study, const QString& FileName, TSaveFormat Format) {
    switch (Format) {
    case TSaveFormat::Csv:
        Study.ExportCSV(FileName, true);
        return true;
    case TSaveFormat::Study:
        Study.SaveToXMLFile(FileName, true);
        return true;
    // Png, Bmp, NativeChart and None come here: nothing is written and the caller gets false.
    default:
        return false;
    }
}

TImportFormat ImportFormatOf(const QString& FileName) {
    const QString extension = FileExtensionLower(FileName);
    if (extension == QLatin1String("tee"))
        return TImportFormat::NativeChart;
    if (extension == QLatin1String("kzcs"))
        return TImportFormat::Study;
    // Any other extension, ".png" included, gives Other.
    return TImportFormat::Other;
}

// Only skTrends and skLibraryTrends get "Time".
QString MassAxisTitle(TStudyKind Kind) {
    return Kind == skTrends || Kind == skLibraryTrends ? QStringLiteral("Time") : QStringLiteral("Mass");
}
