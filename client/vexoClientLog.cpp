/*
 * Builds one log file name per instrument and day, then opens that file and appends lines to it.
 * FileNameFor makes the path, Open creates the folders and opens the file with one retry after a
 * pause, and WriteLine appends each line and flushes it.
 */
#include "client/vexoClientLog.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include "foundation/DateTimeText.h"
#include "foundation/Folders.h"

namespace {

// Another program (a viewer, a second instance) may hold the file for a moment.
constexpr unsigned long ReopenDelayMilliseconds = 2000;

// The folders are made first so that a missing Logs folder does not make the open fail. Seeking to
// the size puts new lines after the ones already there.
bool OpenAtEnd(QFile& file) {
    QDir().mkpath(QFileInfo(file.fileName()).absolutePath());
    if (!file.open(QIODevice::ReadWrite))
        return false;
    return file.seek(file.size());
}

}  // namespace

QString TClientLogFile::FileNameFor(const QString& InstrumentName, TDateTime Day) {
    QString name = InstrumentName;
    for (const QChar c : {u'/', u'?', u'\\', u':'})
        name.replace(c, u'_');
    return DataFolder() + QStringLiteral("Logs/") + name + FormatDateTime(QStringLiteral("yyyy-mm-dd"), Day) +
           QStringLiteral(".kzlog");
}

TClientLogFile::TClientLogFile(const QString& FileName)
    : FFileName(FileName)
    , FFile(FileName) {}

std::unique_ptr<TClientLogFile> TClientLogFile::Open(const QString& FileName) {
    std::unique_ptr<TClientLogFile> log(new TClientLogFile(FileName));
    if (OpenAtEnd(log->FFile))
        return log;
    QThread::msleep(ReopenDelayMilliseconds);
    if (OpenAtEnd(log->FFile))
        return log;
    return nullptr;
}

void TClientLogFile::WriteLine(const QString& Text) {
    QString line = Text;
    line.replace(u'\x02', u'<');
    line.replace(u'\x03', u'>');
    line += QStringLiteral("\r\n");
    // Each line is flushed as it is written, so the file holds every line written so far.
    FFile.write(line.toLatin1());
    FFile.flush();
}
