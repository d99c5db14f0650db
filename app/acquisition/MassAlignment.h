// The alignment window without its widgets: two nominal masses and the positions at which their
// peaks actually appear give a straight-line correction of the mass scale, the simple mass
// adjustment that the connector's preparation writes into the DAC alignment before every scan.
#pragma once

#include <array>

#include <QString>

#include "app/acquisition/ConnectorPreparation.h"

class TScannedData;

// One row of the window: "Mass" (whole) and "Actual Position" (two decimals, 0.1 to 500).
struct TAlignmentRow {
    int Mass = 10;
    double ActualPosition = 10.0;

    bool operator==(const TAlignmentRow&) const = default;
};

class TMassAlignment {
public:
    static constexpr double MinimumPosition = 0.1;
    static constexpr double MaximumPosition = 500;

    std::array<TAlignmentRow, 2> Rows;

    // The proposal when the window is shown for a scan: the highest well-formed peak fills the
    // first row, the highest one below its intensity the second; a row without such a peak
    // keeps what it held.
    void Propose(const TScannedData& Scan);
    // The row's mass changed: its actual position becomes the apex of the peak at that mass, or
    // the mass itself when the scan has no peak there (or there is no scan).
    void SetMass(int Row, int Mass, const TScannedData* Scan);

    // "Adjust": fits y = k·x + d through the two rows, where x is the nominal mass and y the
    // position the peak would have without the current adjustment, and stores k and d in
    // `Adjustment`. Two rows of the same nominal mass define no line: nothing changes, false
    // is returned and `Reason` says why.
    bool Adjust(TMassAdjustment& Adjustment, QString& Reason) const;
    // "Restore default": a slope of 0 switches the adjustment off; the offset stays.
    static void RestoreDefault(TMassAdjustment& Adjustment) { Adjustment.K = 0; }

    // What the window says after a successful "Adjust".
    static QString AppliedText();

private:
    static double PositionText(double Position);
};
