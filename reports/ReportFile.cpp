/*
 * Keeps problem reports in two files under DataFolder(). AppendToReportFile adds each report
 * behind a separator line to the report file, and drops the oldest reports from the front once the
 * size limit is passed. The pending file holds one report, which WritePendingReport overwrites and
 * TakePendingReport reads and then deletes.
 */
#include "reports/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/FileUtils.h"
#include "foundation/Folders.h"

QString ReportFileName() {
    return DataFolder() + QStringLiteral("VSBugReport.txt");
}

QString PendingReportFileName() {
    return DataFolder() + QStringLiteral("VSBugReport.pending");
}

QByteArray ReportSeparator() {
    return QByteArrayLiteral("======== problem report ========\r\n");
}

void AppendToReportFile(const QString& ReportText, const QString& FileName, qint64 SizeLimit) {
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    QByteArray entry = ReportSeparator() + ReportText.toUtf8();
    if (!entry.endsWith("\r\n"))
        entry += "\r\n";
    QByteArray contents = FileToBytes(FileName) + entry;
    if (contents.size() > SizeLimit) {
        // Drop whole reports from the front; the newest one always stays.
        const QByteArray separator = ReportSeparator();
        qsizetype start = 0;
        // Example with a limit of 100: reports of 60 and 60 bytes plus a new entry of 50 make 170.
        // Start moves to 60, then to 120, where the new entry begins, leaving 50. A separator past
        // that point is never taken, and searching from start + 1 skips the separator at start
        // itself.
        while (contents.size() - start > SizeLimit) {
            const qsizetype next = contents.indexOf(separator, start + 1);
            if (next < 0 || next > contents.size() - entry.size())
                break;
            start = next;
        }
        contents = contents.mid(start);
        if (contents.size() > SizeLimit)
            contents = entry.left(SizeLimit);
    }
    StrToFile(contents, FileName);
}

void WritePendingReport(const QString& ReportText) {
    QDir().mkpath(DataFolder());
    StrToFile(ReportText.toUtf8(), PendingReportFileName());
}

QString TakePendingReport() {
    const QString name = PendingReportFileName();
    const QByteArray bytes = FileToBytes(name);
    QFile::remove(name);
    return QString::fromUtf8(bytes);
}

void DiscardPendingReport() {
    QFile::remove(PendingReportFileName());
}
