/*
 * Formats one reading as a quoted CSV line, and writes such lines to a file through a buffer that
 * goes to disk in blocks. A TCsvFile is constructed, fed with WriteLine and finished with Commit.
 * Commit flushes what is left and lets the QSaveFile replace the target with its temporary.
 * Opening and writing failures raise an Exception carrying the file name and the device's error
 * text.
 */
#include "data/CsvText.h"

#include "foundation/DateTimeText.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatSettings.h"
#include "foundation/NumberText.h"

namespace csvtext {

namespace {

constexpr qsizetype kBlockSize = 1 << 20;

}  // namespace

QString ReadingLine(double mass, double intensity, TStudyKind kind, bool useLocalSettings) {
    // The chosen settings supply both the decimal sign and the list separator, so local and
    // transport lines differ in both.
    const TFormatSettings& settings = useLocalSettings ? LocalFormat() : TransportFormat();
    // The time kinds keep a date-time value in the mass slot, so it is printed as a date-time
    // text.
    const QString massText = IsTimeStudyKind(kind) ? DateTimeToStr(mass, settings)
                                                   : Format(QStringLiteral("%0.3f"), {mass}, settings);
    return Format(QStringLiteral("\"%s\"%s\"%s\""),
                  {massText, QString(settings.ListSeparator), FloatToStr(intensity, settings)}, settings);
}

TCsvFile::TCsvFile(const QString& fileName)
    : FFileName(fileName)
    , FFile(fileName) {
    if (!FFile.open(QIODevice::WriteOnly))
        throw Exception(
            Format(QStringLiteral("Unable to open file\r\r%s\r\r%s"), {fileName, FFile.errorString()}));
    // The extra room takes the line that pushes the buffer past kBlockSize, so that append rarely
    // reallocates.
    FBuffer.reserve(kBlockSize + 4096);
}

void TCsvFile::WriteLine(const QString& line) {
    // The system's code page: characters beyond Latin-1 become '?'.
    FBuffer += line.toLatin1();
    FBuffer += "\r\n";
    // Example: 1 048 560 buffered bytes plus a 20-byte line and CR LF reach 1 048 582, past 1 <<
    // 20 (1 048 576), so the buffer goes to disk.
    if (FBuffer.size() >= kBlockSize)
        Flush();
}

void TCsvFile::Flush() {
    if (FBuffer.isEmpty())
        return;
    // A short write raises before the buffer is emptied, and the QSaveFile stays uncommitted, so
    // the old file remains.
    if (FFile.write(FBuffer) != FBuffer.size())
        throw Exception(
            Format(QStringLiteral("Disk write error\r\r%s\r\r%s"), {FFileName, FFile.errorString()}));
    FBuffer.resize(0);
}

void TCsvFile::Commit() {
    // Lines still buffered reach the temporary file only through this Flush, so it must precede
    // commit.
    Flush();
    if (!FFile.commit())
        throw Exception(
            Format(QStringLiteral("Disk write error\r\r%s\r\r%s"), {FFileName, FFile.errorString()}));
}

}  // namespace csvtext
