// Replot cost of TTamberlyChart beside a bare QCustomPlot holding the same data, both rendered
// offscreen at 1000 x 700 in the same run: an analogue scan (line and area), a histogram of
// bars, and a trend of five series at growing lengths. Goals: ours at most 1.2 x the bare
// replot; the trend at 1e7 points a series at most 1.5 x its cost at 1e5; at most 24 bytes per
// trend point held by the chart (the "bytes_per_point" counter).
//
// The trend draws the same curve at every length (the same number of swings across the axis), so
// that its growth measures the points held and not a different picture. A slow swing sampled
// every second for months fills each pixel column from its least to its greatest value; that
// solid band is measured on its own (`OursTrendDense`, `BareTrendDense`), because drawing it
// costs more than a thin curve whatever the number of points behind it.
#include <cmath>
#include <memory>
#include <vector>

#include <QApplication>

#include <benchmark/benchmark.h>

#include "chart/TamberlyChart.h"

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 700;
constexpr int kTrendSeries = 5;

struct TData {
    QVector<double> X;
    QVector<double> Y;
};

TData Analogue() {
    TData d;
    for (int i = 0; i < 5000; ++i) {
        const double mass = 1 + i * 0.01;
        d.X.append(mass);
        d.Y.append(1e-12 + 1e-9 * std::exp(-std::pow(std::fmod(mass, 1.0) - 0.5, 2) * 50));
    }
    return d;
}

TData Histogram() {
    TData d;
    for (int i = 1; i <= 300; ++i) {
        d.X.append(i);
        d.Y.append(1e-12 * (1 + i % 17));
    }
    return d;
}

// A reading a second from `series` + 1 times 1e-10, swinging by 10 %. `pointsPerRadian` sets the
// swing: 0 gives about 32 swings across the whole trend at any length; a fixed number gives the
// same swing in time at every length, which at 1e7 points is a band filling each pixel column.
TData Trend(qint64 points, int series, double pointsPerRadian = 0) {
    TData d;
    d.X.resize(points);
    d.Y.resize(points);
    const double start = 46000.0;
    const double perRadian = pointsPerRadian > 0 ? pointsPerRadian : static_cast<double>(points) / 200.0;
    for (qint64 i = 0; i < points; ++i) {
        d.X[i] = start + static_cast<double>(i) / 86400.0;
        d.Y[i] = 1e-10 * (series + 1) * (1.0 + 0.1 * std::sin(static_cast<double>(i) / perRadian));
    }
    return d;
}

// The swing of the dense band: about 52 minutes.
constexpr double kDensePointsPerRadian = 500.0;

// The same refresh our chart asks for: the layers are drawn into the plot's buffers, and the
// widget copies them on its next paint event, which an offscreen benchmark never gets. An
// immediate refresh would add the widget's own painting to the bare side only.
constexpr QCustomPlot::RefreshPriority kBareReplot = QCustomPlot::rpRefreshHint;

std::unique_ptr<QCustomPlot> BarePlot() {
    auto plot = std::make_unique<QCustomPlot>();
    plot->resize(kWidth, kHeight);
    plot->setViewport(QRect(0, 0, kWidth, kHeight));
    // Drawn as our chart draws: without anti-aliasing.
    plot->setNotAntialiasedElements(QCP::aeAll);
    plot->setPlottingHint(QCP::phFastPolylines, true);
    // Plain exponent labels as ours: the default "beautiful" powers draw every label as
    // superscript text, which alone costs more than 300 bars.
    plot->xAxis->setNumberFormat(QStringLiteral("g"));
    plot->yAxis->setNumberFormat(QStringLiteral("g"));
    return plot;
}

std::unique_ptr<TTamberlyChart> OurChart() {
    auto chart = std::make_unique<TTamberlyChart>();
    chart->resize(kWidth, kHeight);
    chart->setViewport(QRect(0, 0, kWidth, kHeight));
    chart->LimitRedraw = false;
    return chart;
}

void BareAnalogue(benchmark::State& state) {
    const TData d = Analogue();
    auto plot = BarePlot();
    QCPGraph* line = plot->addGraph();
    line->setData(d.X, d.Y, true);
    line->setPen(QPen(Qt::blue, 2));
    QCPGraph* area = plot->addGraph();
    area->setData(d.X, d.Y, true);
    area->setBrush(Qt::gray);
    plot->rescaleAxes();
    // The first drawing loads fonts and fills caches; it is not part of a replot's cost.
    plot->replot(kBareReplot);
    for (auto _ : state)
        plot->replot(kBareReplot);
}

void OursAnalogue(benchmark::State& state) {
    const TData d = Analogue();
    auto chart = OurChart();
    chart->CreateLineSeries(QStringLiteral("line"))->SetPoints(d.X, d.Y);
    chart->CreateAreaSeries(QStringLiteral("area"))->SetPoints(d.X, d.Y);
    chart->InternalDraw();
    for (auto _ : state)
        chart->InternalDraw();
}

void BareHistogram(benchmark::State& state) {
    const TData d = Histogram();
    auto plot = BarePlot();
    auto* bars = new QCPBars(plot->xAxis, plot->yAxis);
    bars->setData(d.X, d.Y, true);
    bars->setWidth(0.8);
    bars->setBrush(Qt::blue);
    plot->rescaleAxes();
    // The first drawing loads fonts and fills caches; it is not part of a replot's cost.
    plot->replot(kBareReplot);
    for (auto _ : state)
        plot->replot(kBareReplot);
}

void OursHistogram(benchmark::State& state) {
    const TData d = Histogram();
    auto chart = OurChart();
    chart->CreateBarSeries(QStringLiteral("bars"))->SetPoints(d.X, d.Y);
    chart->InternalDraw();
    for (auto _ : state)
        chart->InternalDraw();
}

void BareTrendOf(benchmark::State& state, double pointsPerRadian) {
    auto plot = BarePlot();
    for (int s = 0; s < kTrendSeries; ++s) {
        const TData d = Trend(state.range(0), s, pointsPerRadian);
        QCPGraph* graph = plot->addGraph();
        graph->setData(d.X, d.Y, true);
        graph->setPen(QPen(Qt::blue, 2));
    }
    plot->rescaleAxes();
    // The first drawing loads fonts and fills caches; it is not part of a replot's cost.
    plot->replot(kBareReplot);
    for (auto _ : state)
        plot->replot(kBareReplot);
}

void BareTrend(benchmark::State& state) {
    BareTrendOf(state, 0);
}

void BareTrendDense(benchmark::State& state) {
    BareTrendOf(state, kDensePointsPerRadian);
}

void OursTrendOf(benchmark::State& state, double pointsPerRadian) {
    auto chart = OurChart();
    qint64 bytes = 0;
    for (int s = 0; s < kTrendSeries; ++s) {
        const TData d = Trend(state.range(0), s, pointsPerRadian);
        TGraphSeries* series = chart->CreateLineSeries(QString::number(s));
        series->SetDateTimeX(true);
        series->SetPoints(d.X, d.Y);
    }
    chart->InternalDraw();
    for (auto _ : state)
        chart->InternalDraw();
    for (int s = 0; s < chart->SeriesCount(); ++s)
        bytes += static_cast<TGraphSeries*>(chart->Series(s))->MemoryBytes();
    state.counters["bytes_per_point"] = static_cast<double>(bytes) / (kTrendSeries * state.range(0));
}

void OursTrend(benchmark::State& state) {
    OursTrendOf(state, 0);
}

void OursTrendDense(benchmark::State& state) {
    OursTrendOf(state, kDensePointsPerRadian);
}

// What a pan or zoom adds before the drawing: each series hands its graph a new view of the
// moved range. Alternates between two ranges a pixel column apart, so every call builds a view.
void OursTrendView(benchmark::State& state) {
    auto chart = OurChart();
    std::vector<TGraphSeries*> series;
    for (int s = 0; s < kTrendSeries; ++s) {
        const TData d = Trend(state.range(0), s);
        series.push_back(chart->CreateLineSeries(QString::number(s)));
        series.back()->SetDateTimeX(true);
        series.back()->SetPoints(d.X, d.Y);
    }
    chart->InternalDraw();
    const QCPRange full = chart->BottomAxis()->range();
    const int pixels = chart->axisRect()->width();
    const double shift = full.size() / pixels;
    bool moved = false;
    for (auto _ : state) {
        moved = !moved;
        chart->BottomAxis()->setRange(full.lower + (moved ? shift : 0), full.upper + (moved ? shift : 0));
        for (TGraphSeries* s : series)
            s->PrepareView(pixels);
    }
}

// A trend growing by one reading per series and drawn each time: the pyramid's update cost.
void OursTrendAppend(benchmark::State& state) {
    auto chart = OurChart();
    std::vector<TGraphSeries*> series;
    for (int s = 0; s < kTrendSeries; ++s) {
        const TData d = Trend(state.range(0), s);
        series.push_back(chart->CreateLineSeries(QString::number(s)));
        series.back()->SetPoints(d.X, d.Y);
    }
    // The first drawing builds the series' min/max pyramids; a running trend has them already.
    chart->InternalDraw();
    double t = 46000.0 + static_cast<double>(state.range(0)) / 86400.0;
    for (auto _ : state) {
        t += 1.0 / 86400.0;
        for (TGraphSeries* s : series)
            s->AddXY(t, 1e-10);
        chart->InternalDraw();
    }
}

}  // namespace

BENCHMARK(BareAnalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(OursAnalogue)->Unit(benchmark::kMillisecond);
BENCHMARK(BareHistogram)->Unit(benchmark::kMillisecond);
BENCHMARK(OursHistogram)->Unit(benchmark::kMillisecond);
BENCHMARK(BareTrend)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(OursTrend)->Arg(100000)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareTrendDense)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(OursTrendDense)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(OursTrendView)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(OursTrendAppend)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
