/*
 * Maps a scan kind to its window class, and installs the main window's hook that creates the
 * window, shows it maximised and modal, and destroys it when it closes.
 */
#include "app/scans/ScanWindows.h"

#include "app/MainForm.h"
#include "app/MainWindowHooks.h"
#include "app/scans/AnalogueForm.h"
#include "app/scans/HistogramForm.h"
#include "app/scans/LeakForm.h"
#include "app/scans/TrendForm.h"

std::unique_ptr<TformScan> CreateScanWindow(TformMain& Main, TScanWindowKind Kind) {
    switch (Kind) {
    case TScanWindowKind::Analogue:
        return std::make_unique<TformAnalogue>(Main);
    case TScanWindowKind::Histogram:
        return std::make_unique<TformHistogram>(Main);
    case TScanWindowKind::Trend:
        return std::make_unique<TformTrend>(Main);
    case TScanWindowKind::Leak:
        return std::make_unique<TformLeak>(Main);
    }
    // A kind outside the four cases yields null, which the hook ignores.
    return nullptr;
}

void InstallScanWindows() {
    MainWindowHooks().OpenScanWindow = [](TformMain& Main, TScanWindowKind Kind) {
        // The window is owned by this lambda, so its destructor runs right after exec returns,
        // removing its event filter and unregistering it.
        const std::unique_ptr<TformScan> window = CreateScanWindow(Main, Kind);
        if (!window)
            return;
        // The maximised flag is added to the existing state rather than replacing it.
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        window->exec();
    };
}
