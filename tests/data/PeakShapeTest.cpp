// Peak-shape analysis on a synthetic analogue scan (0.1 amu steps) holding one example of every
// kind of peak the alignment must tell apart.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include <gtest/gtest.h>

#include "data/Studies.h"

namespace {

struct TTriangle {
    int CenterTenths;  // apex position in tenths of an amu
    int HalfWidthTenths;
    double Height;
};

// Readings from 1.0 to 30.0 amu; a triangle of half width h has its feet (zero) h from the apex.
// Masses are built from whole tenths so that the integer masses are exact.
void FillScan(TScannedData& scan, std::initializer_list<TTriangle> peaks) {
    for (int k = 10; k <= 300; ++k) {
        double intensity = 0;
        for (const TTriangle& p : peaks)
            intensity +=
                p.Height * std::max(0.0, 1.0 - std::abs(k - p.CenterTenths) / double(p.HalfWidthTenths));
        scan.Add(k / 10.0, intensity);
    }
}

class PeakShape : public ::testing::Test {
protected:
    void SetUp() override {
        FillScan(Scan, {
                           {100, 10, 100},  // 10: well formed, width 2
                           {140, 2, 500},   // 14: too narrow (width 0.4)
                           {164, 10, 200},  // 16.4: apex 0.4 above 16
                           {200, 25, 400},  // 20: too wide (width 5)
                           {240, 10, 200},  // 24: flat top (made below)
                           {270, 10, 90},   // 27: well formed, smaller
                       });
        // A clipped apex: the reading before the apex equals it.
        Scan.GetItem(Index(23.9))->SetIntensity(200);
    }

    int Index(double mass) const { return Scan.IndexOf(Scan.PeakForMass(mass)); }

    TScannedData Scan;
};

TEST_F(PeakShape, WidthAtTheBase) {
    struct {
        double Mass;
        double Width;
        const char* What;
    } const cases[] = {
        {10, 2.0, "well formed"},
        {10.2, 2.0, "from the flank"},
        {14, 0.4, "narrow"},
        {20, 5.0, "wide"},
        {16, 0, "apex more than 0.3 above the mass"},
        {17, 2.0, "an apex below the mass is not limited"},
        {24, 1.0, "flat top: the left foot stays at the apex"},
        {12, 0, "no peak: no slope"},
        {1.0, 0, "first reading"},
        {1.1, 0, "second reading"},
        {29.9, 0, "second to last reading"},
        {35, 0, "no reading within 1 amu"},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Scan.PeakWidth(c.Mass, 0), c.Width, 1e-9) << c.What;
}

TEST(PeakShapeSaturation, AFootAtOrAboveTheSaturationGivesNoWidth) {
    TScannedData scan;
    for (int k = 10; k <= 50; ++k)
        scan.Add(k / 10.0, 50 + 10 * std::max(0, 10 - std::abs(k - 30)));
    EXPECT_NEAR(scan.PeakWidth(3, 0), 2.0, 1e-9) << "no saturation given";
    EXPECT_NEAR(scan.PeakWidth(3, 60), 2.0, 1e-9) << "feet at 50 below 60";
    EXPECT_EQ(scan.PeakWidth(3, 50), 0) << "feet at the saturation";
    EXPECT_EQ(scan.PeakWidth(3, 40), 0) << "feet above the saturation";
}

TEST_F(PeakShape, ValidWidthIsBetweenHalfAndFourAmu) {
    EXPECT_TRUE(Scan.ValidPeakWidth(10, 0));
    EXPECT_TRUE(Scan.ValidPeakWidth(27, 0));
    EXPECT_FALSE(Scan.ValidPeakWidth(14, 0));
    EXPECT_FALSE(Scan.ValidPeakWidth(20, 0));
    EXPECT_FALSE(Scan.ValidPeakWidth(16, 0));
}

TEST_F(PeakShape, FlatTopIsAnApexWithAnEqualNeighbour) {
    EXPECT_TRUE(Scan.IsFlatTopped(24));
    EXPECT_TRUE(Scan.IsFlatTopped(23.8)) << "the apex is found from the flank";
    EXPECT_FALSE(Scan.IsFlatTopped(10));
    EXPECT_FALSE(Scan.IsFlatTopped(40)) << "no peak";

    TScannedData few;
    for (int i = 1; i <= 9; ++i)
        few.Add(i, 5);
    EXPECT_FALSE(few.IsFlatTopped(4)) << "fewer than 10 readings";
    few.Add(10, 5);
    EXPECT_TRUE(few.IsFlatTopped(4));
    EXPECT_TRUE(few.IsFlatTopped(1)) << "an apex at the first reading is compared from index 1";
    EXPECT_TRUE(few.IsFlatTopped(10)) << "an apex at the last reading is compared from the one before";
}

TEST_F(PeakShape, MaxValidPeakSkipsFlatNarrowWideAndShiftedPeaks) {
    const TPeak* largest = Scan.MaxValidPeak(std::numeric_limits<double>::max());
    ASSERT_NE(largest, nullptr);
    EXPECT_DOUBLE_EQ(largest->Mass(), 10.0);
    EXPECT_DOUBLE_EQ(largest->Intensity(), 100);

    // The alignment's second reference: the largest well-formed peak below the first.
    const TPeak* second = Scan.MaxValidPeak(largest->Intensity());
    ASSERT_NE(second, nullptr);
    EXPECT_DOUBLE_EQ(second->Mass(), 27.0);

    // The reading at 17 sits on the falling flank of the shifted peak, whose apex lies below 17:
    // it qualifies, and is next.
    const TPeak* third = Scan.MaxValidPeak(second->Intensity());
    ASSERT_NE(third, nullptr);
    EXPECT_DOUBLE_EQ(third->Mass(), 17.0);

    // Below 1 only the right feet of well-formed peaks are left (11 and 28, intensity 0, each
    // with its apex below): the first of the equals.
    const TPeak* foot = Scan.MaxValidPeak(1);
    ASSERT_NE(foot, nullptr);
    EXPECT_DOUBLE_EQ(foot->Mass(), 11.0);
    EXPECT_EQ(Scan.MaxValidPeak(0), nullptr);
    EXPECT_EQ(TScannedData().MaxValidPeak(std::numeric_limits<double>::max()), nullptr);
}

TEST(PeakShapeRange, AWildMassRangeCostsOnlyItsReadings) {
    TScannedData scan;
    scan.Add(-1e300, 0);
    for (int k = 0; k <= 40; ++k)
        scan.Add(3 + k / 10.0, std::max(0.0, 10 - std::abs(k - 20) * 1.0));
    scan.Add(1e300, 0);
    const TPeak* peak = scan.MaxValidPeak(std::numeric_limits<double>::max());
    ASSERT_NE(peak, nullptr);
    EXPECT_DOUBLE_EQ(peak->Mass(), 5.0);
}

}  // namespace
