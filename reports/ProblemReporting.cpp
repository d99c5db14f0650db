/*
 * Routes errors to problem reports. These are exceptions escaping event delivery in notify,
 * std::terminate, and a report pending from an earlier run. Each error becomes a report through
 * AssembleProblemReport. On the main thread it goes through the handler chain, whose registered
 * report window may show it. Otherwise, or when no handler takes it, it is appended to the report
 * file. InstallProblemReporting registers the window handler, sets up terminate and fatal-signal
 * handling, and offers the pending report once the event loop runs.
 */
#include "reports/ProblemReporting.h"

#include <csignal>
#include <cstdlib>

#include <QMetaEnum>
#include <QThread>
#include <QTimer>

#include "foundation/Exceptions.h"
#include "reports/ExceptionForm.h"
#include "reports/FatalSignals.h"
#include "reports/ProblemReport.h"
#include "reports/ReportFile.h"
#include "reports/ThrowSites.h"

namespace {

// Errors raised inside a report window open another one; an error that repeats on every event
// would otherwise nest windows without end.
constexpr int MaxNestedReports = 4;
// The depth of handler chains that are running now; it is used only on the main thread.
int gNestedReports = 0;

bool OnMainThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

QString DescribeDelivery(const QObject* receiver, const QEvent* event) {
    const QString eventName =
        QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type()));
    QString target =
        receiver != nullptr ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
    if (receiver != nullptr && !receiver->objectName().isEmpty())
        target += QStringLiteral(" \"%1\"").arg(receiver->objectName());
    // Example: "event MouseButtonPress (2) delivered to QPushButton "ok"".
    return QStringLiteral("event %1 (%2) delivered to %3")
        .arg(eventName.isEmpty() ? QStringLiteral("?") : eventName)
        .arg(int(event->type()))
        .arg(target);
}

void SaveQuietly(TProblemReport& report) {
    // The Saved flag keeps the report from being appended twice; a failed append leaves it false.
    if (report.Saved)
        return;
    try {
        AppendToReportFile(report.ReportText);
        report.Saved = true;
    } catch (...) {
    }
}

[[noreturn]] void OnTerminate() {
    static bool entered = false;
    // The abort below must end the process without a second report from the signal handler.
    std::signal(SIGABRT, SIG_DFL);
    // A second terminate raised while this report is built goes straight to abort.
    if (!entered) {
        entered = true;
        try {
            const bool mainThread = OnMainThread();
            TProblemReport report = AssembleProblemReport(
                std::current_exception(), QStringLiteral("std::terminate"), CurrentStackText(1), mainThread);
            SaveQuietly(report);
            // Should the window itself fail, the next start still has the report.
            WritePendingReport(report.ReportText);
            if (mainThread) {
                RunExceptionHandlers(report);
                // The handlers returned, so the next start need not offer the same report.
                DiscardPendingReport();
            }
        } catch (...) {
        }
    }
    std::abort();
}

}  // namespace

TProblemReportApplication::TProblemReportApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool TProblemReportApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const EAbort&) {
        // The user has been warned already; the operation just ends.
    } catch (...) {
        // The stack recorded where the exception was thrown is preferred; without it, the stack of
        // this catch point is used.
        QString stack = CurrentExceptionThrowStack();
        if (stack.isEmpty())
            stack = CurrentStackText();
        ReportUnhandledException(std::current_exception(), DescribeDelivery(receiver, event), stack);
    }
    // A delivery that ended in an exception counts as not handled.
    return false;
}

void ReportUnhandledException(std::exception_ptr Error, const QString& Context, const QString& StackText) {
    const bool mainThread = OnMainThread();
    TProblemReport report = AssembleProblemReport(std::move(Error), Context,
                                                  StackText.isEmpty() ? CurrentStackText(1) : StackText,
                                                  mainThread && gNestedReports == 0);
    // Example: with MaxNestedReports 4, an error raised while four chains are running is only
    // saved.
    if (!mainThread || gNestedReports >= MaxNestedReports) {
        SaveQuietly(report);
        return;
    }
    ++gNestedReports;
    bool handled = false;
    try {
        handled = RunExceptionHandlers(report);
    } catch (...) {
    }
    --gNestedReports;
    if (!handled)
        SaveQuietly(report);
}

int RegisterProblemReportHandler() {
    return RegisterExceptionHandler(ProblemReportHandler);
}

void InstallTerminateHandler() {
    std::set_terminate(OnTerminate);
}

bool OfferPendingProblemReport() {
    const QString pending = TakePendingReport();
    if (pending.isEmpty())
        return false;
    TProblemReport report;
    // The header fields describe the current run; the text remains that of the run that failed.
    report.Headers = ReportHeaderFields();
    // The run that failed has appended it to the report file already.
    report.Saved = true;
    report.ReportText = pending;
    bool handled = false;
    ShowProblemReport(report, handled, pending);
    return true;
}

void InstallProblemReporting(QApplication& Application) {
    // Handlers run in registration order, so filters that must see an error before the report
    // window have to register before this call.
    RegisterProblemReportHandler();
    InstallTerminateHandler();
    InstallFatalSignalHandlers();
    // A zero-delay timer runs once the event loop starts, so the pending report is offered after
    // start-up.
    QTimer::singleShot(0, &Application, [] { OfferPendingProblemReport(); });
}
