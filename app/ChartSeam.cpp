/*
 * Fills the chart seam once with functions that work on a TTamberlyChart, each checking first that
 * the widget is one. For a widget of any other type, the title falls back to its window title and
 * the picture to its own grab. Plotting and editing then leave it untouched, and the file
 * operations return false without setting the error text.
 */
#include "app/ChartSeam.h"

#include "chart/ChartDrawing.h"
#include "chart/ChartEditor.h"
#include "chart/ChartFile.h"
#include "chart/TamberlyChart.h"
#include "data/Studies.h"
#include "foundation/Exceptions.h"

namespace {

// Null for any widget that is not a chart; every seam function tests this before doing chart-only
// work.
TTamberlyChart* AsChart(QWidget* chart) {
    return qobject_cast<TTamberlyChart*>(chart);
}

// Runs a chart file operation; its error becomes `error`.
template <typename Operation>
bool ChartFileOperation(QWidget* widget, QString& error, Operation operation) {
    TTamberlyChart* chart = AsChart(widget);
    if (chart == nullptr)
        return false;
    // Only the project's Exception is turned into error text; on success the error string is left
    // as it was.
    try {
        operation(*chart);
    } catch (const Exception& e) {
        error = e.Message();
        return false;
    }
    return true;
}

TChartSeam MakeSeam() {
    TChartSeam seam;
    // Each new chart gets the object name "chart" and the given title, with the caller's widget as
    // its Qt parent.
    seam.CreateChart = [](QWidget* parent, const QString& title) -> QWidget* {
        auto* chart = new TTamberlyChart(parent);
        chart->setObjectName(QStringLiteral("chart"));
        chart->SetTitle(title);
        return chart;
    };
    seam.Title = [](QWidget* widget) {
        TTamberlyChart* chart = AsChart(widget);
        return chart ? chart->Title() : widget->windowTitle();
    };
    seam.Render = [](QWidget* widget) {
        TTamberlyChart* chart = AsChart(widget);
        return chart ? chart->RenderToImage() : widget->grab().toImage();
    };
    seam.SaveNative = [](QWidget* widget, const QString& fileName, QString& error) {
        return ChartFileOperation(widget, error,
                                  [&](TTamberlyChart& chart) { SaveChartFile(chart, fileName); });
    };
    seam.LoadNative = [](QWidget* widget, const QString& fileName, QString& error) {
        return ChartFileOperation(widget, error,
                                  [&](TTamberlyChart& chart) { LoadChartFile(chart, fileName); });
    };
    seam.PlotStudy = [](QWidget* widget, TStudy& study, const QString& axisTitle) {
        TTamberlyChart* chart = AsChart(widget);
        if (chart == nullptr)
            return;
        // Old series go first, so each plot shows only this study.
        chart->RemoveAllSeries();
        Plot(study, *chart, TTamberlyChart::kTagBars);
        chart->BottomAxis()->setLabel(axisTitle);
        // Through the chart's own drawing, which sets the automatic axes to the readings; a
        // bare replot kept the axes of the empty chart and showed nothing.
        chart->Redraw();
    };
    seam.EditChart = [](QWidget* widget) {
        if (TTamberlyChart* chart = AsChart(widget))
            ShowChartEditor(chart, widget->window());
    };
    return seam;
}

}  // namespace

TChartSeam& ChartSeam() {
    // Built on the first call and then shared, so a function assigned into the returned seam is
    // seen by every later caller.
    static TChartSeam seam = MakeSeam();
    return seam;
}
