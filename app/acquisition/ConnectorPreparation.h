// What happens to the connector before every scan: readings in amperes, the noise floors read,
// and the slider positions, the SEM switch, the simple mass adjustment and the auto-settle flag
// written into the selected settings, which are then transferred to the instrument.
#pragma once

#include "app/acquisition/ScanSliders.h"

class TVEXOConnector;

// The simple mass adjustment the alignment window corrects: masses go to the instrument as
// k·m + d. A k of 0 switches it off (the masses go unadjusted whatever d is).
struct TMassAdjustment {
    double K = 1.0;
    double D = 0.0;

    bool operator==(const TMassAdjustment&) const = default;
};

enum class TPreparation {
    // The virtual instrument: only the units were set.
    UnitsOnly,
    // The settings were written and their transfer queued.
    Transferred,
    // No RF, lens or inlet settings are selected (none loaded yet): units and noise floors
    // only; the instrument scans with the settings it already has.
    WithoutSettings,
};

// Queues the preparation on the connector; the commands go out in order before whatever the
// scan queues next.
TPreparation PrepareConnector(TVEXOConnector& Connector, TSliderPositions Sliders, bool AutoSettle,
                              bool UsingVirtualInstrument, const TMassAdjustment& Adjustment);
