// Where the main connector's replies go: the readings of a scan to the scan window that is open,
// and the settings document read from the head to the settings step. Only one scan window is
// open at a time (each is modal), so at most one row of the table applies.
#pragma once

#include <QString>

class TVEXOCommand;

enum class TScanWindowKind { Analogue, Histogram, Trend, Leak };

// What an open scan window takes from the replies; it registers itself while it is open.
class TScanReadingSink {
public:
    virtual ~TScanReadingSink() = default;
    virtual TScanWindowKind Kind() const = 0;
    // A reading of the analogue, leak or histogram window.
    virtual void NewReading(double /*Value*/) {}
    // A reading of the trend window, with the mass and the index it was queued with.
    virtual void NewReading(double /*Value*/, double /*Mass*/, int /*Index*/) {}
    // The analogue or leak scan's last reply ("FINISHED") or its failure.
    virtual void ScanFinished() {}
};

// The identifier a settings document read is queued with; its reply is the document's text.
inline constexpr int SettingsDocumentCommandID = 999;

// Hands the reply of `Command` to `Window` by the routing table; false when no row applies.
bool RouteScanReply(TVEXOCommand& Command, TScanReadingSink* Window);
