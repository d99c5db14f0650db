/*
 * Draws peak lists into chart series and hands each list back the plottable it drew into. The
 * chart-level Plot and PlotMIM first try the list's recorded series, then the chart's pool, then a
 * new series chosen by tag. They record the result with SetChartSeries before filling it. The
 * series-level Plot does the filling, and the study Plot loops over scans through these. The
 * installed observer factory gives every list a TPeaksChartObserver, which passes the chart's
 * removal of that plottable on to the list's side.
 */
#include "chart/ChartDrawing.h"

#include <QLocale>

#include "chart/TamberlyChart.h"
#include "chart/kzTeeUtils.h"
#include "data/Studies.h"

namespace {

// Joins the chart-side series watcher with the list-side observer, so one object can see the chart
// delete the plottable and tell the list.
class TPeaksChartObserver : public TSeriesObserver, public TPeaksSeriesObserver {
public:
    explicit TPeaksChartObserver(TPeaks& Peaks)
        : TPeaksSeriesObserver(Peaks) {}

    void SetSeries(QObject* Series) override {
        // qobject_cast yields null for an object that is not a QCPAbstractPlottable, so such an
        // object is watched as no series at all.
        TSeriesObserver::SetSeries(qobject_cast<QCPAbstractPlottable*>(Series));
    }

protected:
    // Passes the chart-side removal on to the list-side handler, which is what lets the list
    // forget the series.
    void SeriesRemoved() override { TPeaksSeriesObserver::SeriesRemoved(); }
};

void GiveOwnStackGroup(TChartSeries* Series) {
    // Only bar series in stacked mode are touched; lines, areas, points and side-by-side bars keep
    // their grouping.
    if (auto* bars = dynamic_cast<TBarSeries*>(Series); bars && bars->MultiBar() == mbStacked)
        AssignFreeStackGroup(bars);
}

// The list's series when it is still in Chart, else one from the pool.
TChartSeries* SeriesFor(TPeaks& Peaks, TTamberlyChart& Chart, int tag) {
    TChartSeries* series = AsChartSeries(Peaks.ChartSeries());
    if (!series || series->Chart() != &Chart)
        series = Chart.GetAvailableSeries(tag);
    return series;
}

}  // namespace

void InstallPeaksSeriesObservers() {
    SetPeaksSeriesObserverFactory([](TPeaks& Peaks) -> std::unique_ptr<TPeaksSeriesObserver> {
        return std::make_unique<TPeaksChartObserver>(Peaks);
    });
}

void Plot(TPeaks& Peaks, TChartSeries* Series, double Multiplier) {
    Series->Clear();
    Series->SetTitle(Peaks.Title());
    double shift = 0;
    // The half step comes from the first two readings only: masses 10.0 and 10.5 give a shift of
    // -0.25 for every point. With fewer than two readings nothing moves.
    if (auto* graph = dynamic_cast<TGraphSeries*>(Series); graph && graph->Stairs() && Peaks.Count() >= 2)
        shift = -(Peaks.GetItem(1)->Mass() - Peaks.GetItem(0)->Mass()) / 2;
    QVector<double> x(Peaks.Count());
    QVector<double> y(Peaks.Count());
    for (int i = 0; i < Peaks.Count(); ++i) {
        x[i] = Peaks.GetItem(i)->Mass() + shift;
        y[i] = Multiplier * Peaks.GetItem(i)->Intensity();
    }
    Series->SetPoints(x, y);
    GiveOwnStackGroup(Series);
}

TChartSeries* Plot(TPeaks& Peaks, TTamberlyChart& Chart, double Multiplier, int tag) {
    TChartSeries* series = SeriesFor(Peaks, Chart, tag);
    if (!series) {
        if (tag == TTamberlyChart::kTagAnalogue || tag == TTamberlyChart::kTagTime)
            series = Peaks.UseAreaSeries ? static_cast<TChartSeries*>(Chart.CreateAreaSeries(Peaks.Title()))
                                         : Chart.CreateLineSeries(Peaks.Title());
        else if (tag == TTamberlyChart::kTagPoints)
            series = Chart.CreatePointSeries(Peaks.Title());
        else
            series = Chart.CreateBarSeries(Peaks.Title());
    }
    // Recorded before filling, so the next call finds this series through SeriesFor and redraws in
    // place instead of taking another.
    Peaks.SetChartSeries(series->Plottable());
    series->SetTag(tag);
    if (tag == TTamberlyChart::kTagTime)
        series->SetDateTimeX(true);
    Plot(Peaks, series, Multiplier);
    return series;
}

TChartSeries* PlotMIM(TPeaks& Peaks, TTamberlyChart& Chart, double /*Multiplier*/, int tag) {
    TChartSeries* series = SeriesFor(Peaks, Chart, tag);
    if (!series)
        series = Chart.CreateBarSeries(Peaks.Title());
    Peaks.SetChartSeries(series->Plottable());
    series->Clear();
    series->SetTitle(Peaks.Title());
    series->SetTag(tag);
    // Group separators are dropped so a mass of 1000 reads "1000". The shortest round-trip form
    // turns 28.0 into "28".
    QLocale local = QLocale::system();
    local.setNumberOptions(QLocale::OmitGroupSeparator);
    for (int i = 0; i < Peaks.Count(); ++i)
        series->AddLabelled(local.toString(Peaks.GetItem(i)->Mass(), 'g', QLocale::FloatingPointShortest),
                            Peaks.GetItem(i)->Intensity());
    GiveOwnStackGroup(series);
    return series;
}

void Plot(TStudy& Study, TTamberlyChart& Chart, int tag) {
    Chart.ApplyZOrder = true;
    tag = Study.PlotTag(tag);
    const int count = std::min(Study.Count(), TStudy::kMaxPlottedScans);
    for (int i = 0; i < count; ++i) {
        // A study of labelled bars always uses the bars tag, whatever tag was asked for.
        if (Study.PlotsLabelledBars())
            PlotMIM(*Study.GetItem(i), Chart, 1.0, TTamberlyChart::kTagBars);
        else
            Plot(*Study.GetItem(i), Chart, 1.0, tag);
    }
}
