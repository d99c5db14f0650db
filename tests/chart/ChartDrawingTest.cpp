// Peak lists and studies drawn into a chart, checked through the series they fill and by
// probing the pixels of the chart rendered offscreen.
#include "chart/ChartDrawing.h"

#include <gtest/gtest.h>

#include "chart/TamberlyChart.h"
#include "chart/kzTeeUtils.h"
#include "data/Studies.h"
#include "foundation/DateTime.h"

namespace {

// A chart with fixed axes so that pixel positions are known.
struct TProbe {
    TTamberlyChart Chart;
    QImage Image;

    // A fixed 300 by 200 size keeps pixel positions repeatable from run to run.
    TProbe() {
        Chart.resize(300, 200);
        Chart.LimitRedraw = false;
    }
    void Render() { Image = Chart.RenderToImage(); }
    // Maps data coordinates to pixels through each axis's coordToPixel, rounded, and reads the
    // image from the last Render; axes must therefore be set before Render, or the probe looks at
    // an older picture.
    QColor At(double x, double y) const {
        const int px = qRound(Chart.BottomAxis()->coordToPixel(x));
        const int py = qRound(Chart.LeftAxis()->coordToPixel(y));
        return Image.pixelColor(px, py);
    }
};

}  // namespace

// Each case pairs a study kind and the scan's area flag with the series tag, series kind and date
// axis that Plot is expected to choose. Trend x values are date numbers near 45000, the others
// plain masses, so that the date-axis case gets real dates.
TEST(ChartDrawingTest, StudyKindsChooseBarsLinesAndTimeSeries) {
    struct Case {
        TStudyKind kind;
        bool area;
        int tag;
        TChartSeriesKind series;
        bool dateTime;
    };
    const Case cases[] = {
        {skUnknown, false, 257, srBar, false},   {skHistogram, false, 257, srBar, false},
        {skAnalogue, false, 260, srLine, false}, {skAnalogue, true, 260, srArea, false},
        {skTrends, false, 768, srLine, true},
    };
    for (const Case& c : cases) {
        TTamberlyChart chart;
        TStudy study;
        study.SetKind(c.kind);
        TScannedData* scan = study.AddScan();
        scan->UseAreaSeries = c.area;
        scan->Add(c.kind == skTrends ? 45000.5 : 10, 1e-9);
        scan->Add(c.kind == skTrends ? 45000.6 : 11, 2e-9);
        Plot(study, chart);
        ASSERT_EQ(chart.SeriesCount(), 1) << c.kind;
        TChartSeries* s = chart.Series(0);
        EXPECT_EQ(s->Tag(), c.tag) << c.kind;
        EXPECT_EQ(s->Kind(), c.series) << c.kind;
        EXPECT_EQ(s->DateTimeX(), c.dateTime) << c.kind;
        EXPECT_EQ(s->Count(), 2);
        EXPECT_DOUBLE_EQ(s->YValue(1), 2e-9);
        // The scan remembers the plottable it was drawn into, which is how a later Plot can find
        // the same series again.
        EXPECT_EQ(scan->ChartSeries(), s->Plottable());
        EXPECT_TRUE(chart.ApplyZOrder);
    }
}

// Of 25 scans only kMaxPlottedScans get a series. A second Plot leaves the count unchanged, so the
// scans reuse their own series instead of adding new ones.
TEST(ChartDrawingTest, AStudyDrawsAtMostTwentyScansAndRedrawsIntoItsOwnSeries) {
    TTamberlyChart chart;
    TStudy study;
    study.SetKind(skHistogram);
    for (int i = 0; i < 25; ++i)
        study.AddScan()->Add(i, i);
    Plot(study, chart);
    EXPECT_EQ(chart.SeriesCount(), TStudy::kMaxPlottedScans);
    Plot(study, chart);
    EXPECT_EQ(chart.SeriesCount(), TStudy::kMaxPlottedScans);
}

// In an skMIM study, each bar's label is its x value written as text: masses 2 and 18 give the
// labels "2" and "18".
TEST(ChartDrawingTest, LabelledBarsCarryTheMassAsText) {
    TTamberlyChart chart;
    TStudy study;
    study.SetKind(skMIM);
    TScannedData* scan = study.AddScan();
    scan->Add(2, 5);
    scan->Add(18, 7);
    Plot(study, chart);
    ASSERT_EQ(chart.SeriesCount(), 1);
    TChartSeries* s = chart.Series(0);
    EXPECT_EQ(s->Kind(), srBar);
    EXPECT_EQ(s->Tag(), 257);
    EXPECT_EQ(s->Labels(), (QStringList{QStringLiteral("2"), QStringLiteral("18")}));
    EXPECT_DOUBLE_EQ(s->YValue(1), 7);
}

TEST(ChartDrawingTest, StairsAreCentredOnTheirReadingsAndStackedBarsGetOwnGroups) {
    TTamberlyChart chart;
    TPeaks peaks;
    peaks.Add(10.0, 1);
    peaks.Add(10.1, 2);
    peaks.Add(10.2, 3);
    TGraphSeries* stairs = chart.CreateLineSeries(QStringLiteral("s"));
    stairs->SetStairs(true);
    // The readings are 0.1 apart, and a stair is centred on its reading by shifting it back half a
    // step: 10.0 becomes 9.95 and 10.2 becomes 10.15. The factor 2.0 scales the values, so the
    // third reading of 3 is drawn at 6.
    Plot(peaks, stairs, 2.0);
    EXPECT_DOUBLE_EQ(stairs->XValue(0), 9.95);
    EXPECT_DOUBLE_EQ(stairs->XValue(2), 10.15);
    EXPECT_DOUBLE_EQ(stairs->YValue(2), 6);

    TBarSeries* a = chart.CreateBarSeries(QStringLiteral("a"));
    TBarSeries* b = chart.CreateBarSeries(QStringLiteral("b"));
    a->SetMultiBar(mbStacked);
    b->SetMultiBar(mbStacked);
    // Two stacked series drawn one after the other get different groups, 99 and then 98, so
    // neither stacks on the other.
    Plot(peaks, a, 1);
    Plot(peaks, b, 1);
    EXPECT_EQ(a->StackGroup(), 99);
    EXPECT_EQ(b->StackGroup(), 98);
}

TEST(ChartDrawingTest, AListForgetsTheSeriesTheChartDestroys) {
    TTamberlyChart chart;
    TPeaks peaks;
    peaks.Add(1, 1);
    TChartSeries* s = Plot(peaks, chart, 1, 257);
    ASSERT_EQ(peaks.ChartSeries(), s->Plottable());
    // Held by the list: the pool does not hand it out.
    EXPECT_EQ(chart.GetTagSeries(257, true), nullptr);
    // Removing the series through the chart clears the list's pointer and drops its observer;
    // without that, the list would keep a pointer to a destroyed series.
    chart.RemoveSeries(s);
    EXPECT_EQ(peaks.ChartSeries(), nullptr);
    EXPECT_EQ(chart.SeriesObservers.Count(), 0);
    // Drawn again, it takes a new series.
    TChartSeries* again = Plot(peaks, chart, 1, 257);
    EXPECT_EQ(chart.SeriesCount(), 1);
    EXPECT_EQ(peaks.ChartSeries(), again->Plottable());
}

// The chart goes out of scope while the list lives on; afterwards the list must hold no pointer
// into the destroyed chart.
TEST(ChartDrawingTest, ListOutlivingItsChartLetsGoOfTheSeries) {
    TPeaks peaks;
    peaks.Add(1, 1);
    {
        TTamberlyChart chart;
        Plot(peaks, chart, 1, 260);
    }
    EXPECT_EQ(peaks.ChartSeries(), nullptr);
}

TEST(ChartDrawingTest, BarsPaintTheirColourWhereTheyStandAndNothingAbove) {
    TProbe probe;
    TStudy study;
    study.SetKind(skHistogram);
    TScannedData* scan = study.AddScan();
    scan->Add(1, 2);
    scan->Add(2, 8);
    scan->Add(3, 4);
    Plot(study, probe.Chart);
    // Both axes are fixed after Plot, so the probes map to known pixels: bars of height 2, 8 and 4
    // stand at masses 1, 2 and 3.
    probe.Chart.SetAxisMinMax(probe.Chart.BottomAxis(), 0, 4);
    probe.Chart.SetAxisMinMax(probe.Chart.LeftAxis(), 0, 10);
    probe.Render();
    const QColor bar = probe.Chart.Series(0)->Color();
    // Probes stay off the grid lines.
    EXPECT_EQ(probe.At(2.2, 4.3), bar);
    EXPECT_EQ(probe.At(1.2, 1.3), bar);
    // At 9.3 the point is above the bar of 8, and 3.3 is above the bar of 2, so both must be
    // background.
    EXPECT_EQ(probe.At(2.2, 9.3), QColor(Qt::white));
    EXPECT_EQ(probe.At(1.2, 3.3), QColor(Qt::white));
    // Between the bars: the automatic bar width leaves a gap.
    EXPECT_EQ(probe.At(1.52, 1.3), QColor(Qt::white));
}

TEST(ChartDrawingTest, StackGroupsStandSideBySideAndOneGroupStacks) {
    // Two peak lists drawn in stacked mode get their own groups: each bar keeps its own
    // column at the mass. Put into one group, the second stands on the first.
    for (bool sameGroup : {false, true}) {
        TProbe probe;
        TPeaks first, second;
        first.Add(2, 4);
        second.Add(2, 3);
        TBarSeries* a = probe.Chart.CreateBarSeries(QStringLiteral("a"));
        TBarSeries* b = probe.Chart.CreateBarSeries(QStringLiteral("b"));
        a->SetMultiBar(mbStacked);
        b->SetMultiBar(mbStacked);
        Plot(first, a, 1);
        Plot(second, b, 1);
        a->SetColor(Qt::blue);
        b->SetColor(Qt::green);
        if (sameGroup)
            b->SetStackGroup(a->StackGroup());
        probe.Chart.SetAxisMinMax(probe.Chart.BottomAxis(), 0, 4);
        probe.Chart.SetAxisMinMax(probe.Chart.LeftAxis(), 0, 10);
        probe.Render();
        SCOPED_TRACE(sameGroup ? "one group" : "two groups");
        // In one group, blue fills 0 to 4 and green stands on it from 4 to 7, so 5.3 is green and
        // 9.3 is empty. In two groups, blue (height 4) is left of the mass and green (height 3) to
        // its right.
        if (sameGroup) {
            EXPECT_EQ(probe.At(2, 2.3), QColor(Qt::blue));
            EXPECT_EQ(probe.At(2, 5.3), QColor(Qt::green));
            EXPECT_EQ(probe.At(2, 9.3), QColor(Qt::white));
        } else {
            EXPECT_EQ(probe.At(1.8, 3.3), QColor(Qt::blue));
            EXPECT_EQ(probe.At(2.2, 2.3), QColor(Qt::green));
            // Neither stands on the other.
            EXPECT_EQ(probe.At(2.2, 3.7), QColor(Qt::white));
            EXPECT_EQ(probe.At(1.8, 5.3), QColor(Qt::white));
        }
        // Hidden, a series gives its column back.
        b->SetActive(false);
        probe.Render();
        EXPECT_EQ(probe.At(2.2, 3.3), QColor(Qt::blue));
    }
}

TEST(ChartDrawingTest, AnalogueAreaFillsDownToTheAxisOnALogScale) {
    TProbe probe;
    TStudy study;
    study.SetKind(skAnalogue);
    TScannedData* scan = study.AddScan();
    scan->UseAreaSeries = true;
    for (int i = 0; i <= 40; ++i)
        scan->Add(10 + i * 0.1, 1e-9);
    Plot(study, probe.Chart);
    probe.Chart.SetLeftAxisLogarithmic(true);
    probe.Chart.SetAxisMinMax(probe.Chart.BottomAxis(), 9, 15);
    probe.Chart.SetAxisMinMax(probe.Chart.LeftAxis(), 1e-14, 1e-6);
    probe.Render();
    const QColor area = probe.Chart.Series(0)->Color();
    // Readings of 1e-9 from mass 10 to 14 on a log axis from 1e-14 to 1e-6: the fill reaches down
    // to 1e-13, stays below 1e-7, and ends after the last reading, so 14.5 is empty.
    EXPECT_EQ(probe.At(12, 1e-13), area);
    EXPECT_EQ(probe.At(12, 1e-11), area);
    EXPECT_EQ(probe.At(12, 1e-7), QColor(Qt::white));
    EXPECT_EQ(probe.At(14.5, 1e-11), QColor(Qt::white));
}

TEST(ChartDrawingTest, AreaDrawnInStripsCoversTheSamePixelsAsOnePolygon) {
    // A spiky spectrum of many points, filled by our series and by the plain graph it is drawn
    // with, on the same axes: the pictures must match pixel for pixel.
    TProbe probe;
    probe.Chart.resize(600, 400);
    TGraphSeries* area = probe.Chart.CreateAreaSeries(QStringLiteral("area"));
    QVector<double> x, y;
    for (int i = 0; i < 3000; ++i) {
        x.append(10 + i * 0.01);
        // Every seventh point is a spike of 9 and the rest vary between 1.0 and 4.6, giving a
        // jagged outline across 3000 points.
        y.append(i % 7 == 0 ? 9.0 : 1.0 + (i % 13) * 0.3);
    }
    area->SetPoints(x, y);
    probe.Chart.SetAxisMinMax(probe.Chart.BottomAxis(), 9, 41);
    probe.Chart.SetAxisMinMax(probe.Chart.LeftAxis(), 0, 10);
    probe.Render();
    const QImage strips = probe.Image;

    // The reference graph is made on the same axes with the same data, pen, brush and line style.
    // Hiding our series leaves only it in the picture, which must then equal the strips image
    // exactly.
    auto* plain = new QCPGraph(probe.Chart.BottomAxis(), probe.Chart.LeftAxis());
    plain->setData(area->data());
    plain->setPen(area->pen());
    plain->setBrush(area->brush());
    plain->setLineStyle(area->lineStyle());
    area->SetActive(false);
    probe.Render();
    EXPECT_TRUE(probe.Image == strips);
    // Every value is at least 1, so at 0.5 the point lies inside the fill.
    EXPECT_EQ(probe.At(25, 0.5), area->Color());
}

TEST(ChartDrawingTest, TrendsDrawAgainstTimeWithAutomaticAxes) {
    TProbe probe;
    TStudy study;
    study.SetKind(skTrends);
    TScannedData* scan = study.AddScan();
    const TDateTime start = EncodeDate(2026, 12, 13) + EncodeTime(10, 0, 0, 0);
    for (int i = 0; i < 60; ++i)
        scan->Add(start + i / 86400.0, 5e-9);
    Plot(study, probe.Chart);
    probe.Render();
    EXPECT_NEAR(probe.Chart.BottomAxis()->range().lower, start, 1e-9);
    EXPECT_NEAR(probe.Chart.BottomAxis()->range().upper, start + 59 / 86400.0, 1e-9);
    QVector<double> ticks;
    QVector<QString> labels;
    // Labels come from the axis's own ticker over its current range; 10:00:30 falls halfway
    // through the minute and must be among them.
    probe.Chart.BottomAxis()->ticker()->generate(probe.Chart.BottomAxis()->range(), QLocale::c(), 'g', 6,
                                                 ticks, nullptr, &labels);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_TRUE(labels.contains(QStringLiteral("10:00:30")))
        << labels.join(QStringLiteral(" ")).toStdString();
    // The line is drawn at 5e-9 across the middle of the chart.
    const QColor line = probe.Chart.Series(0)->Color();
    EXPECT_EQ(probe.At(start + 30 / 86400.0, 5e-9), line);
}

TEST(ChartDrawingTest, MarkerLineIsRedAndDashedAtItsPosition) {
    TProbe probe;
    probe.Chart.SetAxisMinMax(probe.Chart.BottomAxis(), 0, 10);
    probe.Chart.SetAxisMinMax(probe.Chart.LeftAxis(), 0, 10);
    probe.Chart.SetMarkerPosition(5);
    probe.Render();
    int red = 0;
    int white = 0;
    // Samples are taken every 0.05 up the line at x = 5. Both red and white must appear, which
    // shows the line is dashed, not solid; x = 3 stays white because the marker covers only its
    // own position.
    for (double y = 0.5; y < 10; y += 0.05) {
        const QColor c = probe.At(5, y);
        red += c == QColor(Qt::red);
        white += c == QColor(Qt::white);
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(white, 0);
    EXPECT_EQ(probe.At(3, 5), QColor(Qt::white));
}

TEST(ChartDrawingTest, LongTrendHandsTheGraphAPyramidLevelNotEveryPoint) {
    TTamberlyChart chart;
    chart.resize(500, 300);
    TGraphSeries* trend = chart.CreateLineSeries(QStringLiteral("trend"));
    for (int i = 0; i < 200000; ++i)
        trend->AddXY(i, i % 1000 == 500 ? 10.0 : 1.0);
    chart.RenderToImage();
    // Rendering 200000 points hands the graph a reduced view of fewer than 4000 points. The spikes
    // at every i % 1000 == 500 must still be in that view.
    EXPECT_LT(trend->ViewCount(), 4000);
    // The single-point spikes survive decimation: the maximum is still in the view.
    double highest = 0;
    for (auto it = trend->data()->constBegin(); it != trend->data()->constEnd(); ++it)
        highest = std::max(highest, it->value);
    EXPECT_EQ(highest, 10.0);
    // Zoomed in far enough, the exact points are back.
    chart.SetAxisMinMax(chart.BottomAxis(), 1000, 1100);
    chart.RenderToImage();
    // Between 1000 and 1100 there are 101 integer points, and up to one more on each side is
    // allowed. Index 1 holding key 1000 shows that exact points are back, with one point before
    // the range at index 0.
    EXPECT_LE(trend->ViewCount(), 103);
    EXPECT_DOUBLE_EQ(trend->data()->at(1)->key, 1000);
}
