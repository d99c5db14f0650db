// The pieces of the CSV export: one reading as a line, and a text file that replaces the old one
// only once it is complete. Internal to the data library.
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include "foundation/kzTypes.h"

namespace csvtext {

// "\"mass\"<list separator>\"intensity\"" in the local format when useLocalSettings, else in the
// transport format: the mass with three decimals or, for the time kinds, as a date-time text; the
// intensity in the general form with up to 15 significant digits.
QString ReadingLine(double mass, double intensity, TStudyKind kind, bool useLocalSettings);

// A text file written in Latin-1 with CR LF line ends, through a temporary in the same folder, so
// a failed or interrupted export leaves the previous file as it was.
class TCsvFile {
public:
    // Raises "Unable to open file\r\r<file name>\r\r<reason>".
    explicit TCsvFile(const QString& fileName);
    void WriteLine(const QString& line);
    // Replaces the old file. Raises "Disk write error\r\r<file name>\r\r<reason>" when the text
    // could not be written completely; the old file then stays.
    void Commit();

private:
    void Flush();

    QString FFileName;
    QSaveFile FFile;
    QByteArray FBuffer;
};

}  // namespace csvtext
