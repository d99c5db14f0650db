// The report file in the data folder: every problem report is appended to it, and the file is
// kept below a size limit by dropping its oldest reports. A report that could not be shown
// (a fatal signal, a terminate) waits in a file of its own until the next start offers it.
#pragma once

#include <QByteArray>
#include <QString>

// What the file is allowed to grow to.
inline constexpr qint64 ReportFileSizeLimit = 100000;

// DataFolder + "VSBugReport.txt".
QString ReportFileName();
// DataFolder + "VSBugReport.pending": the report the next start shows.
QString PendingReportFileName();

// The line that starts every report in the file.
QByteArray ReportSeparator();

// Appends the report (UTF-8) to the file, creating it and its folder; when the file would grow
// past the limit, its oldest reports are dropped, and a single report longer than the limit is
// cut to it. Raises the file routines' error when the file cannot be written.
void AppendToReportFile(const QString& ReportText, const QString& FileName = ReportFileName(),
                        qint64 SizeLimit = ReportFileSizeLimit);

// Stores the text as the report the next start offers, replacing an older one.
void WritePendingReport(const QString& ReportText);
// The waiting report, removed from its file; empty when there is none.
QString TakePendingReport();
void DiscardPendingReport();
