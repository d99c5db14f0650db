// Once the main window is on screen, the studies a crashed run left behind are offered to be
// opened in the import window, saved or discarded.
#pragma once

#include <QString>

class TformMain;

// Asks about each study in `Folder` (the recovery folder unless a test gives another); returns
// how many were saved or discarded.
int OfferRecoveredStudies(TformMain& Main, const QString& Folder);
int OfferRecoveredStudies(TformMain& Main);
