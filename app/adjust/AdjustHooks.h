// Plugs the alignment window into the main window: created once at program start, shown for a
// scan from the analogue window's "Adjust".
#pragma once

class TformAdjust;
class TformMain;

// Installs CreateAlignmentWindow and ShowAlignment in MainWindowHooks().
void InstallAlignmentHooks();

// The alignment window created for `Main`, or nil before CreateStartWindows.
TformAdjust* AlignmentWindow(TformMain& Main);
