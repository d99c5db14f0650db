// sorell: the desktop program. Starts the units, the main window and the windows that live as
// long as it, then runs the event loop.
#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTimer>

#include "app/MainForm.h"
#include "app/MainWindowHooks.h"
#include "app/QtUiHooks.h"
#include "app/RecoveryStart.h"
#include "app/ScreenshotTour.h"
#include "app/adjust/AdjustHooks.h"
#include "app/core/gEvents.h"
#include "app/scans/ScanWindows.h"
#include "chart/kzTeeUtils.h"
#include "foundation/Folders.h"
#include "reports/HTTPThreads.h"
#include "reports/ProblemReport.h"
#include "reports/ProblemReporting.h"

namespace {

// The windows of other folders install their hooks here (MainWindowHooks.h), before the main
// window exists.
void InstallWindowHooks() {
    InstallScanWindows();
    InstallAlignmentHooks();
}

// An invalid axis setting is the chart's to report (through the global events), not a problem
// report: its filter runs before the report window in the handler chain.
void RegisterChartErrorFilter() {
    RegisterExceptionHandler([](TProblemReport& Report, bool& Handled) {
        if (!Report.Error)
            return;
        try {
            std::rethrow_exception(Report.Error);
        } catch (const std::exception& e) {
            Handled = FilterChartException(e);
        } catch (...) {
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Errors that no code of the program handles end in the problem report window.
    TProblemReportApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quarvex"));
    QApplication::setApplicationName(QStringLiteral("Sorell"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quarvex Sorell"));
    QApplication::setApplicationVersion(QStringLiteral(SORELL_VERSION_TEXT));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/sorell.svg")));
    QApplication::setDesktopFileName(QStringLiteral("sorell"));

    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Control and data acquisition for Vexo residual gas analysers"));
    options.addHelpOption();
    options.addVersionOption();
    const QCommandLineOption tour(
        QStringLiteral("screenshot-tour"),
        QStringLiteral("Walk the pages and windows with the virtual instrument, write a "
                       "picture of each into <folder>, and quit."),
        QStringLiteral("folder"));
    options.addOption(tour);
    options.process(app);

    // The units start first: the data folder, the HTTP request pool, the user interface hooks,
    // the global events, the problem reports. The transport number format needs no start; the
    // USB device list starts on first use.
    InitializeFolders();
    HTTPThreads();
    SetApplicationTitle(QStringLiteral("Quarvex Sorell"));
    TQtUiHooks hooks;
    const TScopedUiHooks installed(hooks);
    SetGlobalEvents(std::make_unique<TGlobalEvents>());
    RegisterChartErrorFilter();
    InstallProblemReporting(app);
    InstallWindowHooks();
    if (MainWindowHooks().StartUnits)
        MainWindowHooks().StartUnits();

    int status = 0;
    {
        TformMain main;
        if (MainWindowHooks().MainWindowCreated)
            MainWindowHooks().MainWindowCreated(main);
        main.CreateStartWindows();
        main.show();
        if (options.isSet(tour)) {
            if (!StartScreenshotTour(main, options.value(tour))) {
                std::fprintf(stderr, "sorell: cannot write to %s\n", qPrintable(options.value(tour)));
                return 1;
            }
        } else {
            // Asked from the event loop, so the main window is on screen behind the question.
            QTimer::singleShot(0, &main, [&main] { OfferRecoveredStudies(main); });
        }
        status = QApplication::exec();
    }
    SetGlobalEvents(nullptr);
    return status;
}
