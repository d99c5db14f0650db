// How the program catches every error that no code of its own handles, and how main() sets it up.
//
// In main():
//
//     TProblemReportApplication app(argc, argv);   // in place of QApplication
//     ... set the organisation and application names, install the UI hooks ...
//     // Filters that must run before the report window register first, e.g. the chart's
//     // axis-error filter: RegisterExceptionHandler(...).
//     InstallProblemReporting(app);
//     ... create the main window ...
//     return app.exec();
//
// InstallProblemReporting registers the report window's handler at the end of the handler
// chain, installs the std::terminate handler and the fatal-signal handlers, and, once the event
// loop runs, offers the report that a fatal error of the previous run left behind. The engine
// log's sink should also hand every line to RememberEngineLogLine (reports/ProblemReport.h).
#pragma once

#include <exception>

#include <QApplication>

// Errors escaping an event handler or slot end here instead of crossing the event loop: the
// silent abort is dropped, every other error is reported through the handler chain and the
// program goes on.
class TProblemReportApplication : public QApplication {
    Q_OBJECT
public:
    TProblemReportApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Assembles the report of an error caught at `Context` (with the given stack, or the catching
// code's when none is given, and a screenshot) and runs the handler chain; an error no handler
// takes is saved to the report file. Reports opened while one is showing are nested; past a few
// the rest are only saved.
void ReportUnhandledException(std::exception_ptr Error, const QString& Context,
                              const QString& StackText = QString());

// Registers ProblemReportHandler with the chain; returns its handle.
int RegisterProblemReportHandler();
// The std::terminate handler: saves the report to the report file and as the pending report,
// shows the window when on the main thread, then ends the process with abort().
void InstallTerminateHandler();
// Shows the pending report of an earlier run in the window (as a replacement report, without
// screenshot) and removes it; false when there was none.
bool OfferPendingProblemReport();

// Everything above, for main().
void InstallProblemReporting(QApplication& Application);
