// The alignment window's logic: the proposal from a scan's peaks, the straight line through the
// two rows, "Restore default", and two rows of one mass refused.
#include "app/acquisition/MassAlignment.h"

#include <gtest/gtest.h>

#include "data/Studies.h"
#include "tests/support/PeakScans.h"

using testsupport::FillTriangularPeaks;

// The scan's peaks apex at 28.2 and 18.1. The rows come out lower mass first although 28.2 is
// listed first, and each row pairs the whole mass with its apex.
TEST(MassAlignment, ProposesTheTwoHighestWellFormedPeaks) {
    TScannedData scan;
    FillTriangularPeaks(scan, {{28.2, 5}, {18.1, 10}});
    TMassAlignment alignment;
    alignment.Propose(scan);
    EXPECT_EQ(alignment.Rows[0], (TAlignmentRow{18, 18.1}));
    EXPECT_EQ(alignment.Rows[1], (TAlignmentRow{28, 28.2}));

    // A changed mass takes the apex of its peak, or itself where the scan has none.
    alignment.SetMass(1, 29, &scan);
    EXPECT_EQ(alignment.Rows[1], (TAlignmentRow{29, 28.2}));
    alignment.SetMass(1, 35, &scan);
    EXPECT_EQ(alignment.Rows[1], (TAlignmentRow{35, 35}));
}

TEST(MassAlignment, AScanWithoutValidPeaksLeavesTheRows) {
    TScannedData flat;
    FillTriangularPeaks(flat, {});
    TScannedData empty;
    for (const TScannedData* scan : {&flat, &empty}) {
        TMassAlignment alignment;
        // The rows are preset so that Propose can be seen to leave them untouched, both for a scan
        // filled with no peaks and for a scan with no data.
        alignment.Rows = {TAlignmentRow{18, 18.4}, TAlignmentRow{28, 28.4}};
        alignment.Propose(*scan);
        EXPECT_EQ(alignment.Rows[0], (TAlignmentRow{18, 18.4}));
        EXPECT_EQ(alignment.Rows[1], (TAlignmentRow{28, 28.4}));
    }
}

TEST(MassAlignment, FitsTheLineThroughTheRowsWithoutTheCurrentAdjustment) {
    struct Case {
        const char* name;
        TMassAdjustment before;
        TAlignmentRow first;
        TAlignmentRow second;
        TMassAdjustment after;
    };
    // The adjustment maps a mass m to K·m + D: in the stretched case 1.02·18 − 0.16 = 18.2 and
    // 1.02·44 − 0.16 = 44.72. In the third case the rows were read under 2·m + 1 (21 and 41), so
    // taking that out leaves apexes equal to their masses, and K 1, D 0. A K of 0 counts as no
    // adjustment, so its D of 0.7 plays no part.
    const Case cases[] = {
        {"from the default pair", {1, 0}, {18, 18.4}, {28, 28.4}, {1, 0.4}},
        {"after Restore default (adjustment off)", {0, 0.7}, {18, 18.4}, {28, 28.4}, {1, 0.4}},
        {"an adjustment in force is taken out first", {2, 1}, {10, 21}, {20, 41}, {1, 0}},
        {"a stretched scale", {1, 0}, {18, 18.2}, {44, 44.72}, {1.02, -0.16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMassAlignment alignment;
        alignment.Rows = {c.first, c.second};
        TMassAdjustment adjustment = c.before;
        QString reason;
        ASSERT_TRUE(alignment.Adjust(adjustment, reason)) << reason.toStdString();
        EXPECT_NEAR(adjustment.K, c.after.K, 1E-12);
        EXPECT_NEAR(adjustment.D, c.after.D, 1E-12);
    }
}

TEST(MassAlignment, RestoreDefaultSwitchesTheAdjustmentOffAndKeepsTheOffset) {
    TMassAdjustment adjustment{1.02, 0.4};
    TMassAlignment::RestoreDefault(adjustment);
    // K 0 is the off state; D is kept so the offset is not lost.
    EXPECT_EQ(adjustment, (TMassAdjustment{0, 0.4}));
}

TEST(MassAlignment, TwoRowsOfOneMassAreRefusedWithTheReason) {
    TMassAlignment alignment;
    alignment.Rows = {TAlignmentRow{28, 28.1}, TAlignmentRow{28, 28.4}};
    TMassAdjustment adjustment{1, 0.2};
    QString reason;
    EXPECT_FALSE(alignment.Adjust(adjustment, reason));
    // A refused fit leaves the adjustment exactly as it was.
    EXPECT_EQ(adjustment, (TMassAdjustment{1, 0.2}));
    EXPECT_EQ(reason, "Both rows name mass 28. Choose two different masses to adjust the alignment.");
}
