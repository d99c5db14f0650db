// The peak list's searches: the local walks of the closest-reading search with its quirks, the
// apex climb, the kind detection, and the link to a chart series.
#include "data/Peaks.h"

#include <limits>
#include <memory>
#include <vector>

#include <QObject>

#include <gtest/gtest.h>

namespace {

// One mass and intensity pair; Fill adds the pairs in the order given, so index i in the list is
// the i-th pair.
struct TReading {
    double Mass;
    double Intensity;
};

void Fill(TPeaks& peaks, const std::vector<TReading>& readings) {
    for (const TReading& r : readings)
        peaks.Add(r.Mass, r.Intensity);
}

// Gives every mass intensity 1, for tests where only the masses decide the result.
void FillMasses(TPeaks& peaks, const std::vector<double>& masses) {
    for (const double m : masses)
        peaks.Add(m, 1);
}

// One row of the closest-reading table. Expected is the index the search should return, or -1 when
// no reading is accepted, in which case the pointer form must return null.
struct TClosestCase {
    const char* What;
    std::vector<double> Masses;
    double Mass;
    double MaxOffset;
    int Expected;
};

// Lets gtest name a failing row by its What text rather than printing the struct's bytes.
void PrintTo(const TClosestCase& c, std::ostream* os) {
    *os << c.What;
}

class ClosestPeakIndex : public ::testing::TestWithParam<TClosestCase> {};

// Runs both forms of the search on the same list, so the index form and the pointer form cannot
// drift apart: a found index must be the very item GetItem returns.
TEST_P(ClosestPeakIndex, WalksLocallyFromTheInterpolatedStart) {
    const TClosestCase& c = GetParam();
    TPeaks peaks;
    FillMasses(peaks, c.Masses);
    EXPECT_EQ(peaks.ClosestPeakIndexForMass(c.Mass, c.MaxOffset), c.Expected) << c.What;
    TPeak* peak = peaks.ClosestPeakForMass(c.Mass, c.MaxOffset);
    if (c.Expected < 0)
        EXPECT_EQ(peak, nullptr) << c.What;
    else
        EXPECT_EQ(peak, peaks.GetItem(c.Expected)) << c.What;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClosestPeakIndex,
    ::testing::Values(
        TClosestCase{"within the offset", {1.0, 2.0, 3.0}, 2.4, 0.5, 1},
        TClosestCase{"beyond the offset", {1.0, 2.0, 3.0}, 2.4, 0.3, -1},
        TClosestCase{"the mass value 0 is nearer than every reading", {1.0, 2.0, 3.0}, 0.2, 5, -1},
        TClosestCase{"empty list", {}, 1.0, 5, -1}, TClosestCase{"one reading", {5.0}, 4.9, 0.2, 0},
        TClosestCase{"below the first reading, start clipped to 0", {10.0, 11.0, 12.0}, 9.9, 0.5, 0},
        TClosestCase{"above the last reading, start clipped to the end", {10.0, 11.0, 12.0}, 12.3, 0.5, 2},
        // Start trunc(0.2551 * 101) = 25 (10.25); the forward walk moves on to the closer 10.26.
        TClosestCase{"fine increments",
                     [] {
                         std::vector<double> m;
                         // The masses run from 10.00 to 11.00, so 10.2551 lies 0.2551 of the way
                         // along; 10.26 is 0.0049 away and 10.25 is 0.0051, both inside the 0.01
                         // offset.
                         for (int i = 0; i <= 100; ++i)
                             m.push_back(10.0 + i * 0.01);
                         return m;
                     }(),
                     10.2551, 0.01, 26},
        // The walks only go downhill in distance: on a list that is not in ascending order the
        // search stays local and does not find the far reading that is nearer.
        TClosestCase{"unordered list, local answer", {1.0, 2.0, 9.0, 2.44, 10.0}, 2.45, 10, 1},
        // First and last masses equal: the interpolation gives infinity (start at the end) or,
        // for the first mass itself, no number (start at the first reading).
        TClosestCase{"no mass range, above", {3.0, 4.0, 3.0}, 3.9, 0.5, 1},
        TClosestCase{"no mass range, at the first mass", {3.0, 4.0, 3.0}, 3.0, 0.5, 0},
        TClosestCase{"exact match with zero offset", {1.0, 2.0, 3.0}, 3.0, 0, 2}));

// The nine readings form one peak whose apex is 12 at 28.1; each case starts next to a different
// mass and must end on that apex.
TEST(PeakCenter, ClimbsToTheApexOfThePeakNextToTheMass) {
    TPeaks peaks;
    Fill(peaks, {{27.7, 1},
                 {27.8, 2},
                 {27.9, 5},
                 {28.0, 9},
                 {28.1, 12},
                 {28.2, 10},
                 {28.3, 6},
                 {28.4, 3},
                 {28.5, 1}});
    struct {
        double Mass;
        double ApexMass;
    } const cases[] = {
        {28.0, 28.1},  // on the rising flank: forward to the apex
        {28.4, 28.1},  // on the falling flank: backward to the apex
        {28.1, 28.1},  // at the apex
    };
    for (const auto& c : cases) {
        TPeak* apex = peaks.PeakCenter(c.Mass);
        ASSERT_NE(apex, nullptr) << c.Mass;
        EXPECT_DOUBLE_EQ(apex->Mass(), c.ApexMass) << c.Mass;
    }
    // The nearest reading to 29.0 is 28.5, 0.5 away, so there is no starting reading and nothing
    // to climb.
    EXPECT_EQ(peaks.PeakCenter(29.0), nullptr) << "no reading within 0.25";
    EXPECT_EQ(TPeaks().PeakCenter(28.0), nullptr);
}

// 10.1 and 10.2 both read 4, and 10.0 reads 1, so from 10.1 neither neighbour is strictly greater
// and the climb ends where it began.
TEST(PeakCenter, StopsOnEqualNeighbours) {
    TPeaks peaks;
    Fill(peaks, {{10.0, 1}, {10.1, 4}, {10.2, 4}, {10.3, 1}});
    TPeak* apex = peaks.PeakCenter(10.1);
    ASSERT_NE(apex, nullptr);
    EXPECT_DOUBLE_EQ(apex->Mass(), 10.1) << "climbing needs a strictly greater neighbour";
}

// Before is the kind set ahead of AutoDetectKind; any value other than skUnknown must survive the
// detection.
struct TKindCase {
    const char* What;
    std::vector<double> Masses;
    TStudyKind Before;
    TStudyKind Expected;
};

TEST(AutoDetectKind, FromTheFirstTwoMasses) {
    const TKindCase cases[] = {
        {"step 1", {1, 2, 3}, skUnknown, skHistogram},
        {"step 1 within 0.001", {1, 2.0009}, skUnknown, skHistogram},
        {"step 0.1", {10.0, 10.1}, skUnknown, skAnalogue},
        {"step 1.69 still analogue", {10.0, 11.69}, skUnknown, skAnalogue},
        {"step 16", {2, 18}, skUnknown, skMIM},
        {"date-time values", {43000.5, 43000.6}, skUnknown, skTrends},
        {"date-time values a day apart read as histogram", {43000.5, 43001.5}, skUnknown, skHistogram},
        {"a set kind is kept", {1, 2}, skAnalogue, skAnalogue},
        {"one reading keeps skUnknown", {1}, skUnknown, skUnknown},
        {"no readings keep skUnknown", {}, skUnknown, skUnknown},
    };
    for (const TKindCase& c : cases) {
        TPeaks peaks;
        FillMasses(peaks, c.Masses);
        peaks.SetKind(c.Before);
        peaks.AutoDetectKind();
        EXPECT_EQ(peaks.Kind(), c.Expected) << c.What;
    }
}

// With SafeMode off, a second Add of the same mass 5 makes a new item instead of returning the
// first, so the list holds two.
TEST(Peaks, AddAppendsWithoutTheDuplicateSearchAndOwnsTheReadings) {
    TPeaks peaks;
    EXPECT_FALSE(peaks.SafeMode);
    TPeak* first = peaks.Add(5, 1);
    TPeak* second = peaks.Add(5, 1);
    EXPECT_NE(first, second);
    ASSERT_EQ(peaks.Count(), 2);
    EXPECT_EQ(peaks.GetItem(0), first);
    EXPECT_EQ(peaks.GetItem(1), second);
    // These are the element names a saved study uses for the list and for each reading.
    EXPECT_EQ(peaks.xmlSubListName, QStringLiteral("Peaks"));
    EXPECT_EQ(peaks.xmlItemName, QStringLiteral("Peak"));
}

// Intensities 3, 7, 9, 7, 9: with no limit the first 9 (index 2) wins; a limit of 9 excludes both
// 9s, leaving the first 7 (index 1); a limit of 3 excludes every reading.
TEST(Peaks, MaxPeakTakesTheFirstGreatestBelowTheLimit) {
    TPeaks peaks;
    Fill(peaks, {{1, 3}, {2, 7}, {3, 9}, {4, 7}, {5, 9}});
    const double noLimit = std::numeric_limits<double>::max();
    EXPECT_EQ(peaks.MaxPeak(noLimit), peaks.GetItem(2)) << "first of the equal maxima";
    EXPECT_EQ(peaks.MaxPeak(9), peaks.GetItem(1)) << "below the limit, first of the equals";
    EXPECT_EQ(peaks.MaxPeak(3), nullptr);
    EXPECT_EQ(TPeaks().MaxPeak(noLimit), nullptr);
}

// FindWeightLimits starts MinMass at 2147483647 and MaxMass at 0, so an empty list reports those
// rather than a real range.
TEST(Peaks, TotalAndMassLimits) {
    TPeaks peaks;
    peaks.FindWeightLimits();
    EXPECT_EQ(peaks.MinMass, 2147483647.0) << "an empty list keeps the starting values";
    EXPECT_EQ(peaks.MaxMass, 0);
    EXPECT_EQ(peaks.GetTotal(), 0);

    Fill(peaks, {{12, 1.5}, {4, 2.5}, {44, 4}});
    peaks.FindWeightLimits();
    EXPECT_EQ(peaks.MinMass, 4);
    EXPECT_EQ(peaks.MaxMass, 44);
    // 1.5 + 2.5 + 4 = 8; GetTotal returns the sum and also leaves it in the Total field.
    EXPECT_EQ(peaks.GetTotal(), 8);
    EXPECT_EQ(peaks.Total, 8);
}

TEST(Peaks, PeakForMassTakesTheFirstWithinAThousandth) {
    TPeaks peaks;
    Fill(peaks, {{27.9995, 1}, {28.0, 2}, {28.0009, 3}});
    EXPECT_EQ(peaks.PeakForMass(28), peaks.GetItem(0));
    EXPECT_EQ(peaks.PeakForMass(28.0015), peaks.GetItem(2));
    EXPECT_EQ(peaks.PeakForMass(28.002), nullptr);
}

// The chart library's side of the link, as it would attach.
class TRecordingObserver : public TPeaksSeriesObserver {
public:
    // The base keeps the peaks it was built with; the test reads them back through Peaks().
    explicit TRecordingObserver(TPeaks& peaks)
        : TPeaksSeriesObserver(peaks) {}
    // Records each series handed over, in order, so the test can check that every SetChartSeries
    // call reaches the observer.
    void SetSeries(QObject* series) override { Watched.push_back(series); }
    // Stands for the chart dropping its series: it calls the base's SeriesRemoved, after which
    // ChartSeries() must read null.
    void ChartDroppedSeries() { SeriesRemoved(); }
    std::vector<QObject*> Watched;
};

// With no observer factory set, SeriesObserver stays null, yet destroying the QObject still clears
// the stored series pointer.
TEST(PeaksChartSeries, WithoutAChartLibraryTheSeriesIsForgottenWhenDestroyed) {
    TPeaks peaks;
    auto series = std::make_unique<QObject>();
    peaks.SetChartSeries(series.get());
    EXPECT_EQ(peaks.ChartSeries(), series.get());
    EXPECT_EQ(peaks.SeriesObserver(), nullptr);
    series.reset();
    EXPECT_EQ(peaks.ChartSeries(), nullptr);
}

// Two SetChartSeries calls run the factory only once; the single observer sees both series, and
// the peaks keep the second.
TEST(PeaksChartSeries, TheInstalledObserverIsCreatedOnceAndClearsTheSeries) {
    int created = 0;
    SetPeaksSeriesObserverFactory([&](TPeaks& peaks) {
        ++created;
        return std::make_unique<TRecordingObserver>(peaks);
    });
    {
        TPeaks peaks;
        QObject first;
        QObject second;
        peaks.SetChartSeries(&first);
        peaks.SetChartSeries(&second);
        auto* observer = dynamic_cast<TRecordingObserver*>(peaks.SeriesObserver());
        ASSERT_NE(observer, nullptr);
        EXPECT_EQ(created, 1);
        EXPECT_EQ(&observer->Peaks(), &peaks);
        EXPECT_EQ(observer->Watched, (std::vector<QObject*>{&first, &second}));
        EXPECT_EQ(peaks.ChartSeries(), &second);
        observer->ChartDroppedSeries();
        EXPECT_EQ(peaks.ChartSeries(), nullptr);
    }
    // The factory outlives this test; resetting it to empty keeps later tests, such as the one
    // without a chart library, free of observers.
    SetPeaksSeriesObserverFactory({});
}

}  // namespace
