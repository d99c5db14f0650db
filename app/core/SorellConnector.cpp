/*
 * After the base handling, refreshes the emission display, then routes the reply to the open scan
 * window or else the settings step.
 */
#include "app/core/SorellConnector.h"

void TSorellConnector::OwnCommandSucceeded(TVEXOCommand* Command) {
    TVEXOConnector::OwnCommandSucceeded(Command);
    if (OnEmissionDisplay)
        OnEmissionDisplay();
    if (RouteScanReply(*Command, ScanWindow))
        return;
    if (Command->ID == SettingsDocumentCommandID && OnSettingsReply)
        OnSettingsReply(*Command);
}
