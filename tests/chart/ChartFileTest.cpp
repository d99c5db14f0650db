// The chart file: a saved chart loads back with its series, values, titles and axes; a damaged
// or foreign file raises an error and leaves the chart as it was.
#include "chart/ChartFile.h"

#include <gtest/gtest.h>

#include "chart/TamberlyChart.h"
#include "foundation/Exceptions.h"
#include "foundation/xmlDocument.h"
#include "tests/support/TempFolder.h"

namespace {

// Gives every chart-level setting a value other than its default and creates one series of each
// kind the factory offers (bar, line, fast line, area, point), so a round trip that dropped or
// reset any of them would show up as a mismatch.
void FillChart(TTamberlyChart& chart) {
    chart.SetTitle(QStringLiteral("Trend scan"));
    chart.SetColor(QColor(0xF0, 0xF0, 0xE0));
    chart.SetLegendVisible(true);
    chart.LeftAxis()->setLabel(QStringLiteral("Current"));
    chart.BottomAxis()->setLabel(QStringLiteral("Time"));
    chart.SetLeftAxisLogarithmic(true);
    chart.SetLeftAxisExponentLabels(true);
    // Fixing the left range makes that axis manual; the bottom axis is left automatic, and the
    // test checks that both states come back.
    chart.SetAxisMinMax(chart.LeftAxis(), 1e-14, 1e-6);
    chart.SetBottomAxisDateTime(true);
    chart.SetMarkerPosition(45000.25);

    TBarSeries* bars = chart.CreateBarSeries(QStringLiteral("bars"));
    bars->SetTag(257);
    bars->SetMultiBar(mbStacked);
    bars->SetStackGroup(98);
    bars->AddLabelled(QStringLiteral("18"), 3e-9);
    bars->AddLabelled(QStringLiteral("28"), 4e-9);
    TGraphSeries* line = chart.CreateLineSeries(QStringLiteral("line"));
    line->SetTag(768);
    line->SetDateTimeX(true);
    line->AddXY(45000.25, 1.2345678901234567e-10);
    line->AddXY(45000.26, 2e-10);
    TGraphSeries* fast = chart.CreateFastLineSeries(QStringLiteral("fast"));
    fast->AddXY(1, 1e-9);
    TGraphSeries* area = chart.CreateAreaSeries(QStringLiteral("area"));
    area->SetTag(260);
    area->SetStairs(true);
    // An inactive series checks that Active survives saving, since the per-series loop compares
    // it.
    area->SetActive(false);
    area->AddXY(10, 1e-11);
    // The umlaut and the characters <, & and > in this title check that the saved document escapes
    // and restores text that is not plain ASCII.
    TGraphSeries* points = chart.CreatePointSeries(QString::fromUtf8("Ströme <&>"));
    points->SetTag(1024);
    points->SetLineWidth(3);
    points->AddXY(2, 5e-12);
}

}  // namespace

TEST(ChartFileTest, EverySeriesKindAndBothAxesComeBack) {
    testsupport::TTempFolder folder;
    TTamberlyChart original;
    FillChart(original);
    const QString file = folder.Path(QStringLiteral("chart.tee"));
    SaveChartFile(original, file);

    TTamberlyChart loaded;
    // The loaded chart starts with a series of its own; the equal series count below shows that
    // loading replaced it rather than appending.
    loaded.CreateLineSeries(QStringLiteral("replaced"));
    LoadChartFile(loaded, file);

    EXPECT_EQ(loaded.Title(), QStringLiteral("Trend scan"));
    EXPECT_EQ(loaded.Color(), original.Color());
    EXPECT_TRUE(loaded.LegendVisible());
    EXPECT_EQ(loaded.LeftAxis()->label(), QStringLiteral("Current"));
    EXPECT_EQ(loaded.BottomAxis()->label(), QStringLiteral("Time"));
    EXPECT_TRUE(loaded.LeftAxisLogarithmic());
    EXPECT_TRUE(loaded.LeftAxisExponentLabels());
    EXPECT_FALSE(loaded.AxisAutomatic(loaded.LeftAxis()));
    EXPECT_DOUBLE_EQ(loaded.LeftAxis()->range().lower, 1e-14);
    EXPECT_DOUBLE_EQ(loaded.LeftAxis()->range().upper, 1e-6);
    EXPECT_TRUE(loaded.AxisAutomatic(loaded.BottomAxis()));
    EXPECT_TRUE(loaded.BottomAxisDateTime());
    EXPECT_DOUBLE_EQ(loaded.MarkerPosition(), 45000.25);
    // The marker is expected to come back visible, though FillChart only set its position.
    EXPECT_TRUE(loaded.MarkerVisible());

    ASSERT_EQ(loaded.SeriesCount(), original.SeriesCount());
    for (int i = 0; i < original.SeriesCount(); ++i) {
        TChartSeries* a = original.Series(i);
        TChartSeries* b = loaded.Series(i);
        SCOPED_TRACE(a->Title().toStdString());
        EXPECT_EQ(b->Kind(), a->Kind());
        EXPECT_EQ(b->Title(), a->Title());
        EXPECT_EQ(b->Name(), a->Name());
        EXPECT_EQ(b->Color(), a->Color());
        EXPECT_EQ(b->Active(), a->Active());
        EXPECT_EQ(b->Tag(), a->Tag());
        EXPECT_EQ(b->LineWidth(), a->LineWidth());
        EXPECT_EQ(b->DateTimeX(), a->DateTimeX());
        EXPECT_EQ(b->Labels(), a->Labels());
        ASSERT_EQ(b->Count(), a->Count());
        for (int p = 0; p < a->Count(); ++p) {
            // Exact equality, not EXPECT_DOUBLE_EQ: a value such as 1.2345678901234567e-10 needs
            // all its significant digits written out to read back bit for bit.
            EXPECT_EQ(b->XValue(p), a->XValue(p));
            EXPECT_EQ(b->YValue(p), a->YValue(p));
        }
    }
    // Series come back in creation order, so index 0 is the bar series and index 3 the area series
    // with stairs.
    auto* bars = dynamic_cast<TBarSeries*>(loaded.Series(0));
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->MultiBar(), mbStacked);
    EXPECT_EQ(bars->StackGroup(), 98);
    EXPECT_TRUE(static_cast<TGraphSeries*>(loaded.Series(3))->Stairs());
}

// Each case loads into a chart titled "mine" with one series "kept", and these must still be there
// after the error, so the loader must reject bad input before it changes the chart.
TEST(ChartFileTest, DamagedOrForeignFilesLeaveTheChartAsItWas) {
    TTamberlyChart source;
    FillChart(source);
    const QByteArray good = ChartFileBytes(source);

    // A well-formed document whose root is not a chart; this is the only case whose whole message
    // is checked.
    TxmlDocument foreign;
    foreign.Root()->Name = QStringLiteral("Study");
    foreign.Root()->Write(QStringLiteral("Title"), QStringLiteral("x"));

    TxmlDocument badSeries;
    badSeries.LoadFromBytes(good, true);
    // The second entry of SeriesList is the line series; its X gets a value that is not a number.
    badSeries.Root()
        ->NodeByPath(QStringLiteral("SeriesList"))
        ->GetItem(1)
        ->Write(QStringLiteral("X"), QStringLiteral("AAAA"));
    TxmlDocument badAxis;
    badAxis.LoadFromBytes(good, true);
    // The first entry of Axes gets a minimum of -1, which the loader must reject.
    badAxis.Root()
        ->NodeByPath(QStringLiteral("Axes"))
        ->GetItem(0)
        ->Write(QStringLiteral("Minimum"), QStringLiteral("-1"));
    TxmlDocument newer;
    newer.LoadFromBytes(good, true);
    // A FormatVersion of 2 stands for a file written by a newer format than this reader accepts.
    newer.Root()->Write(QStringLiteral("FormatVersion"), QStringLiteral("2"));

    const struct {
        const char* name;
        QByteArray bytes;
        QString message;
    } cases[] = {
        {"empty", QByteArray(), QString()},
        {"text", QByteArray("not a chart at all"), QString()},
        {"truncated", good.left(good.size() / 2), QString()},
        {"foreign", foreign.SaveToBytes(true), QStringLiteral("chart.tee is not a chart file")},
        {"series", badSeries.SaveToBytes(true), QString()},
        {"axis", badAxis.SaveToBytes(true), QString()},
        {"version", newer.SaveToBytes(true), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTamberlyChart chart;
        chart.SetTitle(QStringLiteral("mine"));
        chart.CreateLineSeries(QStringLiteral("kept"))->AddXY(1, 2);
        try {
            // The name passed here is what every error message must contain, even for cases whose
            // full message is not checked.
            LoadChartFileBytes(chart, c.bytes, QStringLiteral("chart.tee"));
            // Reaching this line means the bad bytes loaded without an exception.
            ADD_FAILURE() << "loaded";
        } catch (const Exception& error) {
            EXPECT_TRUE(error.Message().contains(QStringLiteral("chart.tee")))
                << error.Message().toStdString();
            if (!c.message.isEmpty()) {
                EXPECT_EQ(error.Message(), c.message);
            }
        }
        EXPECT_EQ(chart.Title(), QStringLiteral("mine"));
        ASSERT_EQ(chart.SeriesCount(), 1);
        EXPECT_EQ(chart.Series(0)->Title(), QStringLiteral("kept"));
    }
}

// A path that cannot exist must raise the same Exception type as a damaged file.
TEST(ChartFileTest, MissingFileRaises) {
    TTamberlyChart chart;
    EXPECT_THROW(LoadChartFile(chart, QStringLiteral("/nonexistent/chart.tee")), Exception);
}
