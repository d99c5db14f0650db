// The chart editor and the printing of a chart.
#include <QCheckBox>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "chart/ChartEditor.h"
#include "chart/ChartPrint.h"
#include "chart/TamberlyChart.h"
#include "chart/kzTeeUtils.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TempFolder.h"

// The editor is driven only through its child widgets, found by object name, so renaming a widget
// in the editor breaks this test. Apply is the step that carries every edited value into the
// chart, the axis and the series; the checks below read the results back from those objects, not
// from the editor.
TEST(ChartDialogsTest, EditorOpensOnItsFirstPageAndWritesItsPagesIntoTheChart) {
    TTamberlyChart chart;
    chart.LimitRedraw = false;
    chart.SetTitle(QStringLiteral("Analogue scan"));
    TGraphSeries* line = chart.CreateLineSeries(QStringLiteral("line"));
    line->AddXY(1, 1e-9);
    // The editor fills its fields from the chart it is given, which is why the title field already
    // reads "Analogue scan" before anything is typed.
    TChartEditor editor(&chart);
    editor.show();
    EXPECT_EQ(editor.Pages()->currentIndex(), 0);
    EXPECT_EQ(editor.findChild<QLineEdit*>(QStringLiteral("ChartTitle"))->text(),
              QStringLiteral("Analogue scan"));

    editor.findChild<QLineEdit*>(QStringLiteral("ChartTitle"))->setText(QStringLiteral("Edited"));
    editor.findChild<QLineEdit*>(QStringLiteral("LeftTitle"))->setText(QStringLiteral("Current"));
    editor.findChild<QCheckBox*>(QStringLiteral("LeftLogarithmic"))->setChecked(true);
    // Automatic is unchecked so that the typed minimum and maximum take effect; the range check
    // below reads the lower bound, 1e-14, from the axis itself.
    editor.findChild<QCheckBox*>(QStringLiteral("LeftAutomatic"))->setChecked(false);
    editor.findChild<QLineEdit*>(QStringLiteral("LeftMinimum"))->setText(QStringLiteral("1e-14"));
    editor.findChild<QLineEdit*>(QStringLiteral("LeftMaximum"))->setText(QStringLiteral("1e-6"));
    editor.findChild<QLineEdit*>(QStringLiteral("SeriesTitle"))->setText(QStringLiteral("renamed"));
    editor.findChild<QCheckBox*>(QStringLiteral("SeriesVisible"))->setChecked(false);
    editor.findChild<QSpinBox*>(QStringLiteral("SeriesLineWidth"))->setValue(4);
    editor.Apply();

    EXPECT_EQ(chart.Title(), QStringLiteral("Edited"));
    EXPECT_EQ(chart.LeftAxis()->label(), QStringLiteral("Current"));
    EXPECT_TRUE(chart.LeftAxisLogarithmic());
    EXPECT_FALSE(chart.AxisAutomatic(chart.LeftAxis()));
    EXPECT_DOUBLE_EQ(chart.LeftAxis()->range().lower, 1e-14);
    EXPECT_EQ(line->Title(), QStringLiteral("renamed"));
    EXPECT_FALSE(line->Active());
    EXPECT_EQ(line->LineWidth(), 4);
}

// A minimum of 5 above a maximum of 1 cannot form a range: Apply throws EChartAxisError, and the
// bottom axis is still automatic afterwards, so the refused edit leaves the axis as it was.
TEST(ChartDialogsTest, EditorRefusesAnImpossibleRange) {
    TTamberlyChart chart;
    TChartEditor editor(&chart);
    editor.findChild<QCheckBox*>(QStringLiteral("BottomAutomatic"))->setChecked(false);
    editor.findChild<QLineEdit*>(QStringLiteral("BottomMinimum"))->setText(QStringLiteral("5"));
    editor.findChild<QLineEdit*>(QStringLiteral("BottomMaximum"))->setText(QStringLiteral("1"));
    EXPECT_THROW(editor.Apply(), EChartAxisError);
    EXPECT_TRUE(chart.AxisAutomatic(chart.BottomAxis()));
}

// The PDF must be larger than 1000 bytes, taken as a sign that a page with the bar series was
// drawn. For the preview, paintRequested is counted; open() shows the dialog without blocking, so
// WaitUntil keeps the event loop running until the preview asks for its first page.
TEST(ChartDialogsTest, PrintingDrawsThePageAndThePreviewAsksForIt) {
    testsupport::TTempFolder folder;
    TTamberlyChart chart;
    chart.resize(400, 300);
    chart.CreateBarSeries(QStringLiteral("bars"))->AddXY(1, 2);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.Path(QStringLiteral("chart.pdf")));
    PrintChart(chart, printer);
    EXPECT_GT(QFileInfo(folder.Path(QStringLiteral("chart.pdf"))).size(), 1000);

    // The returned dialog is owned here by the unique_ptr and destroyed at the end of the test.
    std::unique_ptr<QPrintPreviewDialog> preview(CreateChartPrintPreview(chart));
    int pages = 0;
    QObject::connect(preview.get(), &QPrintPreviewDialog::paintRequested, [&](QPrinter*) { ++pages; });
    preview->open();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return pages > 0; }));
    preview->close();
}
