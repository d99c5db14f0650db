// The chart's own rules: the series pool, the palette, names and stack groups, the label
// filter, the redraw throttle and the drawing recovery.
#include "chart/TamberlyChart.h"

#include <chrono>
#include <stdexcept>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include "chart/ChartAxes.h"
#include "chart/kzTeeUtils.h"
#include "data/GlobalEvents.h"
#include "foundation/DateTime.h"
#include "foundation/Folders.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/support/EventLoop.h"

using namespace std::chrono_literals;

namespace {

// Counts the drawings and fails the first `Failures` of them.
class TCountingChart : public TTamberlyChart {
public:
    // Counts every call to DrawChart, the failing ones included.
    int Draws = 0;
    int Failures = 0;

protected:
    void DrawChart() override {
        ++Draws;
        if (Failures > 0) {
            // Decremented before the throw, so after Failures throws in a row the next drawing
            // goes through.
            --Failures;
            throw std::runtime_error("drawing failed");
        }
        TTamberlyChart::DrawChart();
    }
};

class TObserverHolding : public TSeriesObserver {
public:
    int Removed = 0;

protected:
    void SeriesRemoved() override { ++Removed; }
};

// The exact text of the Yes/No request shown when drawing keeps failing; \r\r separates its two
// paragraphs.
const QString kDrawFailedText = QStringLiteral(
    "Chart library failed to draw the chart. Please try reverting to a different chart template or editing "
    "the chart to remove the problem. Until the problem is removed, the chart will fail to draw and will "
    "appear black or wrong in some other way. \r\rIf you wish to send a bug report, click the YES button.");

}  // namespace

// On an empty chart no series carries tag 257, so the pool has nothing to give. A free series with
// the tag is handed out as it is and set active again. Once an observer holds it, the pool appends
// a new bar series with the same tag, no points, a different colour and automatic bar size.
TEST(TamberlyChartTest, PoolHandsOutFreeSeriesClonesHeldOnesAndFindsNoneWithoutTag) {
    TTamberlyChart chart;
    EXPECT_EQ(chart.GetAvailableSeries(257), nullptr);

    TBarSeries* bars = chart.CreateBarSeries(QStringLiteral("first"));
    bars->SetTag(257);
    bars->SetActive(false);
    bars->AddXY(1, 2);
    EXPECT_EQ(chart.GetAvailableSeries(257), bars);
    EXPECT_TRUE(bars->Active());
    EXPECT_EQ(chart.SeriesCount(), 1);

    TObserverHolding holder;
    holder.SetSeries(bars);
    EXPECT_TRUE(chart.SeriesObservers.ContainsSeries(bars));
    TChartSeries* clone = chart.GetAvailableSeries(257);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, bars);
    EXPECT_EQ(clone->Kind(), srBar);
    EXPECT_EQ(clone->Tag(), 257);
    EXPECT_EQ(clone->Count(), 0);
    EXPECT_NE(clone->Color(), bars->Color());
    EXPECT_TRUE(static_cast<TBarSeries*>(clone)->AutoBarSize());
    EXPECT_EQ(chart.SeriesCount(), 2);
    // The clone is free: asked again, the pool hands it out rather than cloning once more.
    EXPECT_EQ(chart.GetAvailableSeries(257), clone);

    // A series in AcquiredSeries is skipped as well.
    chart.AcquiredSeries.append(clone->Plottable());
    // The held original and the acquired clone are both skipped, so tag 257 now finds nothing;
    // with 0 and false the call is expected to give the first series, bars, though an observer
    // holds it.
    EXPECT_EQ(chart.GetTagSeries(257, true), nullptr);
    EXPECT_EQ(chart.GetTagSeries(0, false), bars);
}

// Removing a series clears the observer's pointer, calls SeriesRemoved once and takes the observer
// off the chart's list.
TEST(TamberlyChartTest, ObserverForgetsADestroyedSeriesAndLeavesTheChartsList) {
    TTamberlyChart chart;
    TGraphSeries* line = chart.CreateLineSeries(QStringLiteral("line"));
    TObserverHolding holder;
    holder.SetSeries(line);
    ASSERT_EQ(chart.SeriesObservers.Count(), 1);
    chart.RemoveSeries(line);
    EXPECT_EQ(holder.Series(), nullptr);
    EXPECT_EQ(holder.Removed, 1);
    EXPECT_EQ(chart.SeriesObservers.Count(), 0);
}

// A new chart's background is white. Series take palette colours in order, starting with 0xFF0000
// and then 0x008000.
TEST(TamberlyChartTest, PaletteSkipsUsedColoursAndTheBackground) {
    TTamberlyChart chart;
    ASSERT_EQ(chart.Color(), QColor(Qt::white));
    TChartSeries* first = chart.CreateLineSeries(QStringLiteral("a"));
    EXPECT_EQ(TColorFromColor(first->Color()), 0xFF0000u);
    TChartSeries* second = chart.CreateLineSeries(QStringLiteral("b"));
    EXPECT_EQ(TColorFromColor(second->Color()), 0x008000u);

    // More series than palette colours: white is passed over on a white chart.
    for (int i = 2; i < ChartPalette().size() + 4; ++i)
        chart.CreateLineSeries(QString::number(i));
    // After more series than the palette holds, none is white, because that would vanish on the
    // background, yet 0xC0C0C0 is used.
    EXPECT_EQ(chart.SeriesWithColor(Qt::white), nullptr);
    EXPECT_NE(chart.SeriesWithColor(ColorFromTColor(0xC0C0C0)), nullptr);
    EXPECT_EQ(chart.SeriesWithColor(ColorFromTColor(0xFF0000)), first);
}

TEST(TamberlyChartTest, NextSeriesNamePassesOverNamesInUse) {
    TTamberlyChart chart;
    const QString first = chart.NextSeriesName();
    // The mid(8) skips the prefix "kzSeries". If first is kzSeries5, next is 6, the taken series
    // is renamed kzSeries7, and kzSeries8 is expected.
    const int next = first.mid(8).toInt() + 1;
    TChartSeries* taken = chart.CreateLineSeries(QString());
    taken->SetName(QStringLiteral("kzSeries%1").arg(next + 1));
    // The factory took `next`; the one after is taken by name, so the counter passes over it.
    EXPECT_EQ(chart.NextSeriesName(), QStringLiteral("kzSeries%1").arg(next + 2));
}

// Groups are handed out from 99 downward; assigning a group to a that already has 99 gives 97,
// because 98 belongs to b.
TEST(TamberlyChartTest, StackGroupsCountDownFrom99) {
    TTamberlyChart chart;
    TBarSeries* a = chart.CreateBarSeries(QStringLiteral("a"));
    TBarSeries* b = chart.CreateBarSeries(QStringLiteral("b"));
    EXPECT_EQ(AssignFreeStackGroup(a), 99);
    EXPECT_EQ(AssignFreeStackGroup(b), 98);
    // The series' own group counts as used.
    EXPECT_EQ(AssignFreeStackGroup(a), 97);
}

TEST(TamberlyChartTest, LabelFilterRoundsAndStopsOnlyOnTheLeftAxis) {
    TTamberlyChart chart;
    struct Case {
        double value;
        bool stop;
        double result;
    };
    // Each case gives the input, whether the left axis stops the label, and the value after the
    // filter: values near zero become 0 and are stopped; -1e-9 is stopped unchanged because
    // negative labels are ignored by default; 1e-12 passes.
    const Case cases[] = {{3e-16, true, 0}, {-3e-16, true, 0}, {-1e-9, true, -1e-9}, {1e-12, false, 1e-12}};
    for (const Case& c : cases) {
        double value = c.value;
        EXPECT_EQ(chart.FilterAxisLabel(chart.LeftAxis(), value), c.stop) << c.value;
        EXPECT_EQ(value, c.result) << c.value;
        double bottom = c.value;
        // The bottom axis neither stops a label nor changes its value.
        EXPECT_FALSE(chart.FilterAxisLabel(chart.BottomAxis(), bottom));
        EXPECT_EQ(bottom, c.value);
    }
    // With negative labels allowed, -3e-16 is still rounded to 0 but is no longer stopped.
    chart.IgnoreNegativeYAxisLabels = false;
    double value = -3e-16;
    EXPECT_FALSE(chart.FilterAxisLabel(chart.LeftAxis(), value));
    EXPECT_EQ(value, 0);
}

TEST(TamberlyChartTest, ExponentLabelsReadAsMantissaTimesPowerOfTen) {
    const QLocale c = QLocale::c();
    EXPECT_EQ(CurrentLabelText(2.5e-9, c), QStringLiteral("2.5 x10 E-9"));
    EXPECT_EQ(CurrentLabelText(1e-16, c), QStringLiteral("1.0 x10 E-16"));
    EXPECT_EQ(CurrentLabelText(1e-3, c), QStringLiteral("1.0 x10 E-3"));
    // The mantissa 9.96 rounds to 10.0, so the label moves up a power to 1.0 x10 E-6 rather than
    // showing 10.0 x10 E-7.
    EXPECT_EQ(CurrentLabelText(9.96e-7, c), QStringLiteral("1.0 x10 E-6"));
    // Positive exponents carry an explicit plus sign.
    EXPECT_EQ(CurrentLabelText(120, c), QStringLiteral("1.2 x10 E+2"));
}

TEST(TamberlyChartTest, LogAxisLabelsSpanTheCurrentRange) {
    TTamberlyChart chart;
    // The size gives the axis room for at least three ticks over the thirteen decades of the
    // range.
    chart.resize(400, 600);
    chart.SetLeftAxisLogarithmic(true);
    chart.SetLeftAxisExponentLabels(true);
    chart.SetAxisMinMax(chart.LeftAxis(), 1e-16, 1e-3);
    QVector<double> ticks;
    QVector<QString> labels;
    chart.LeftAxis()->ticker()->generate(chart.LeftAxis()->range(), QLocale::c(), 'e', 0, ticks, nullptr,
                                         &labels);
    ASSERT_GE(labels.size(), 3) << labels.join(QStringLiteral(", ")).toStdString();
    const QRegularExpression form(QStringLiteral("^1\\.0 x10 E-\\d+$"));
    for (const QString& label : labels)
        EXPECT_TRUE(form.match(label).hasMatch()) << label.toStdString();
    // 1e-16 lies below the filter's 1e-15 and is stopped.
    EXPECT_FALSE(labels.contains(QStringLiteral("1.0 x10 E-16")));
    // Every tick lies within the range, with the lowest raised to 1e-15 by the filter.
    EXPECT_GE(ticks.first(), 1e-15);
    EXPECT_LE(ticks.last(), 1e-3);
}

TEST(TamberlyChartTest, TimeAxisLabelsNeverRepeatOverAFewSeconds) {
    TTamberlyChart chart;
    chart.resize(600, 400);
    chart.SetBottomAxisDateTime(true);
    // Date-time values count days, so a span in seconds is divided by 86400 below; 1.5 s is about
    // 1.7e-5 of a day.
    const double start = EncodeDate(2026, 3, 1) + EncodeTime(12, 0, 0, 0);
    for (const double seconds : {1.5, 3.0, 8.0}) {
        chart.SetAxisMinMax(chart.BottomAxis(), start, start + seconds / 86400);
        QVector<double> ticks;
        QVector<QString> labels;
        chart.BottomAxis()->ticker()->generate(chart.BottomAxis()->range(), QLocale::c(), 'g', 6, ticks,
                                               nullptr, &labels);
        ASSERT_FALSE(labels.isEmpty()) << seconds;
        // Turning the labels into a set removes duplicates, so equal sizes mean each tick shows a
        // distinct time even over 1.5 s.
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size())
            << seconds << " s: " << labels.join(QStringLiteral(", ")).toStdString();
    }
}

TEST(TamberlyChartTest, ImpossibleAxisRangesRaiseAFilteredAxisError) {
    TTamberlyChart chart;
    chart.SetLeftAxisLogarithmic(true);
    // Records every message the global events receive through FilteredException, so the test can
    // count them.
    struct Recorder : TCustomGlobalEvents {
        QStringList Messages;
        void FilteredException(const QString& Message) override { Messages.append(Message); }
    };
    auto recorder = std::make_unique<Recorder>();
    Recorder* events = recorder.get();
    SetGlobalEvents(std::move(recorder));
    try {
        chart.SetAxisMinMax(chart.LeftAxis(), 0, 1);
        ADD_FAILURE() << "no error for a logarithmic axis from 0";
    } catch (const std::exception& error) {
        // FilterChartException recognises the axis error, reports it once to the global events and
        // returns true; an unrelated runtime_error is not recognised.
        EXPECT_TRUE(FilterChartException(error));
    }
    EXPECT_EQ(events->Messages.size(), 1);
    EXPECT_FALSE(FilterChartException(std::runtime_error("other")));
    EXPECT_THROW(chart.SetAxisMinMax(chart.BottomAxis(), 2, 1), EChartAxisError);
    // Restores the default global events so later tests do not write into this recorder.
    SetGlobalEvents(nullptr);
}

TEST(TamberlyChartTest, ThrottleDefersTheSecondOfTwoCloseDrawingsIntoOneRedraw) {
    TCountingChart chart;
    chart.resize(200, 150);
    // The throttle reads a clock of the test's own: a loaded machine may take longer than the
    // throttle's 100 ms between two lines of this test.
    qint64 now = 1000;
    chart.Clock = [&now] { return now; };
    // At 1000 ms the first drawing goes through. At 1020 ms, within the 100 ms throttle, the next
    // two calls are both deferred to one timer.
    chart.InternalDraw();
    now += 20;
    chart.InternalDraw();
    chart.InternalDraw();
    EXPECT_EQ(chart.Draws, 1);
    EXPECT_TRUE(chart.TimeEventSet);
    // The fake clock now reads 100 ms after the first drawing, so the deferred redraw is due when
    // the timer fires.
    now += 80;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return chart.Draws == 2; }, 2s));
    EXPECT_FALSE(chart.TimeEventSet);
    EXPECT_GE(chart.LastPaint(), 0);
    // The two skipped drawings were folded into one.
    testsupport::ProcessEventsFor(150ms);
    EXPECT_EQ(chart.Draws, 2);

    // Without the throttle every call draws at once and no timer is set.
    chart.LimitRedraw = false;
    chart.InternalDraw();
    chart.InternalDraw();
    EXPECT_EQ(chart.Draws, 4);
    EXPECT_FALSE(chart.TimeEventSet);
}

TEST(TamberlyChartTest, DrawingFailureRecoversWithAutomaticAxes) {
    THeadlessUiHooks hooks;
    TScopedUiHooks scoped(hooks);
    TCountingChart chart;
    chart.LimitRedraw = false;
    chart.SetAxisMinMax(chart.LeftAxis(), 5, 6);
    chart.UserZoomed = true;
    chart.Failures = 1;
    // The first DrawChart throws; the chart sets its axes back to automatic, clears UserZoomed and
    // draws again, which succeeds, so the user is never asked.
    chart.InternalDraw();
    EXPECT_EQ(chart.Draws, 2);
    EXPECT_TRUE(chart.PaintOK);
    EXPECT_TRUE(chart.AxisAutomatic(chart.LeftAxis()));
    EXPECT_FALSE(chart.UserZoomed);
    EXPECT_TRUE(hooks.Requests().isEmpty());
}

TEST(TamberlyChartTest, PersistentDrawingFailureKeepsErrorTeeAndAsks) {
    THeadlessUiHooks hooks;
    TScopedUiHooks scoped(hooks);
    // Removing the file first means that the check at the end proves this run wrote it.
    QFile::remove(DataFolder() + QStringLiteral("error.tee"));
    TCountingChart chart;
    chart.LimitRedraw = false;
    chart.CreateLineSeries(QStringLiteral("kept"))->AddXY(1, 2);
    chart.Failures = 2;
    // Answering No to the question keeps the failure from propagating out of InternalDraw.
    hooks.YesNoAnswers.Queue.push_back(false);
    // Both the first try and the retry fail, so painting stays failed, the chart is saved as
    // error.tee in the data folder and the user gets one Yes/No question.
    chart.InternalDraw();
    EXPECT_EQ(chart.Draws, 2);
    EXPECT_FALSE(chart.PaintOK);
    EXPECT_EQ(hooks.Texts(urYesNo), QStringList{kDrawFailedText});
    EXPECT_TRUE(QFile::exists(DataFolder() + QStringLiteral("error.tee")));

    // Once failed, a drawing is tried once, silently, and success clears the state.
    chart.Failures = 1;
    // In the failed state only one try is made, with no retry and no new question; the next
    // successful drawing sets PaintOK again.
    chart.InternalDraw();
    EXPECT_EQ(chart.Draws, 3);
    EXPECT_FALSE(chart.PaintOK);
    chart.InternalDraw();
    EXPECT_TRUE(chart.PaintOK);
    EXPECT_EQ(hooks.Texts(urYesNo).size(), 1);

    // Answering Yes lets the third failure through to the error report.
    chart.Failures = 3;
    hooks.YesNoAnswers.Queue.push_back(true);
    EXPECT_THROW(chart.InternalDraw(), std::runtime_error);
}
