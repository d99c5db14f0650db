// The four scan windows plugged into the main window: its scan buttons open them through the
// main window's hooks.
#pragma once

#include <memory>

#include "app/core/ReplyRouting.h"

class TformMain;
class TformScan;

// The window of that kind over the main window's connector; it registers itself as the
// connector's scan window while it lives.
std::unique_ptr<TformScan> CreateScanWindow(TformMain& Main, TScanWindowKind Kind);
// Installs the hook that opens each scan window maximised and modal and releases it afterwards.
void InstallScanWindows();
