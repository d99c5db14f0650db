// The main window's connector: besides the settings-aware connector's own handling it refreshes
// the emission display after every reply, hands scan readings to the open scan window and the
// settings document read from the head to the settings step.
#pragma once

#include <functional>

#include "app/core/ReplyRouting.h"
#include "client/VEXOConnector.h"

class TSorellConnector : public TVEXOConnector {
public:
    // The scan window that is open, or nil; it registers itself while it is open.
    TScanReadingSink* ScanWindow = nullptr;
    // Refreshes the emission display of the scan page.
    std::function<void()> OnEmissionDisplay;
    // The reply of the settings document read (command ID 999); its response is the document.
    std::function<void(TVEXOCommand& Command)> OnSettingsReply;

    void OwnCommandSucceeded(TVEXOCommand* Command) override;
};
