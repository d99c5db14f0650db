// The hooks through which the windows of other folders plug into the main window: the scan
// windows, the settings download and the alignment window. Each is installed once at
// start-up, before the main window is created, by assigning the member:
//
//     MainWindowHooks().OpenScanWindow = [](TformMain& main, TScanWindowKind kind) { ... };
//
// A hook that nobody installed reports that the feature is missing in this build.
#pragma once

#include <functional>

#include "app/core/ReplyRouting.h"

class QWidget;
class TScannedData;
class TformMain;

struct TMainWindowHooks {
    // The scan buttons and their pictures: creates the scan window of that kind, shows it
    // modally, releases it afterwards. While open, the window registers itself as the main
    // connector's ScanWindow (TSorellConnector) so that its readings and its end reach it.
    std::function<void(TformMain& Main, TScanWindowKind Kind)> OpenScanWindow;

    // Program start, before the main window: the units that start first (the HTTP request pool).
    std::function<void()> StartUnits;

    // The main window has just been created. Its connection flow owns the HTTP request pool's
    // completion; leave it alone here.
    std::function<void(TformMain& Main)> MainWindowCreated;

    // Creates the alignment window at program start; the main window does not own it (give it
    // a parent or keep it alive yourself).
    std::function<void(TformMain& Main)> CreateAlignmentWindow;

    // The analogue window's "Adjust": shows the alignment window with the scan just taken.
    std::function<void(TformMain& Main, const TScannedData& Scan)> ShowAlignment;
};

// The process-wide hooks.
TMainWindowHooks& MainWindowHooks();
