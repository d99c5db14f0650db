// A problem report while it is assembled and handled: the error, the report text, its titled
// header fields and the screenshot, and the chain of handlers that the program registers for
// errors that no code of its own handled. The first handler that marks an error handled ends
// the chain, so filters register before the handler that shows the report window.
#pragma once

#include <exception>
#include <functional>

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include "client/vexoClientReports.h"

class TProblemReport {
public:
    // The error object; empty for a fatal signal, or a terminate without an active exception.
    std::exception_ptr Error;
    QString ErrorClass;
    QString ErrorMessage;
    // Where it was caught: the event and its receiver, "std::terminate", a signal's name.
    QString Context;
    QString StackText;
    // Composed from the fields above and the header fields by ComposeReportText.
    QString ReportText;
    // Null when there is none.
    QImage Screenshot;
    // "executable", "version", "computer name", "user name", then what the registered
    // contributors add.
    QList<TReportHeaderEntry> Headers;
    // Already appended to the report file; the window does not save it again.
    bool Saved = false;

    bool HasScreenshot() const { return !Screenshot.isNull(); }
    // The content of the first field of that title; empty when there is none.
    QString HeaderField(const QString& Title) const;
    // Sets the field's content, adding the field when missing.
    void SetHeaderField(const QString& Title, const QString& Text);

    // Whether the error object is of class E (or derived from it).
    template <typename E>
    bool ErrorIs() const {
        if (!Error)
            return false;
        try {
            std::rethrow_exception(Error);
        } catch (const E&) {
            return true;
        } catch (...) {
        }
        return false;
    }
};

// The four titles the upload relies on.
inline const QString HeaderExecutable = QStringLiteral("executable");
inline const QString HeaderVersion = QStringLiteral("version");
inline const QString HeaderComputerName = QStringLiteral("computer name");
inline const QString HeaderUserName = QStringLiteral("user name");

// Sets Handled to end the chain for this error.
using TExceptionHandler = std::function<void(TProblemReport& Report, bool& Handled)>;

// Handlers run in the order of registration. Returns a handle for UnregisterExceptionHandler.
int RegisterExceptionHandler(TExceptionHandler Handler);
void UnregisterExceptionHandler(int Handle);
// Runs the handlers until one sets Handled; returns whether one did.
bool RunExceptionHandlers(TProblemReport& Report);

// Fills the error's class and message, the header fields (the four own ones and the registered
// contributors' of CollectReportHeaders), the screenshot when asked for, and the report text.
TProblemReport AssembleProblemReport(std::exception_ptr Error, const QString& Context,
                                     const QString& StackText, bool WithScreenshot);
// The header fields alone: the four own ones and the contributors'.
QList<TReportHeaderEntry> ReportHeaderFields();
// The report text: time, header fields, program, Qt and system versions, the error, the stack
// and the recent engine log lines.
QString ComposeReportText(const TProblemReport& Report, bool WithEngineLog = true);

// The current thread's stack, symbolised, leaving out the innermost `Skip` frames.
QString CurrentStackText(int Skip = 0);

// The visible top-level windows, drawn where they stand on the screen; null when none shows.
QImage GrabProgramWindows();

// The application hands the engine log's lines here too, so a report can show what the engine
// did just before the error.
void RememberEngineLogLine(const QString& Line);
QStringList RecentEngineLogLines();
void ClearRecentEngineLogLines();
