// Walks the program's pages and windows with the virtual instrument and writes a picture of
// each, the four scan windows after a pass, for a person to look at (scripts/screenshots runs
// it under a virtual display).
#pragma once

#include <QString>

class TformMain;

// Runs the tour from the event loop and quits the application when it is done; false when the
// folder cannot be made.
bool StartScreenshotTour(TformMain& Main, const QString& Folder);
