/*
 * A QCustomPlot widget that keeps a pool of tagged series, sets its own axis ranges and tickers,
 * lays out bars and limits how often it draws. Series are handed out by tag: one watched by a
 * TSeriesObserver or listed in AcquiredSeries counts as held, and when every match is held a copy
 * is made. Before each replot PrepareDraw settles, in order, the bottom ticker, the automatic
 * ranges, the bar columns and each graph's points. InternalDraw spaces drawings out, and
 * DrawWithRecovery deals with one that throws.
 */
#include "chart/TamberlyChart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "chart/ChartAxes.h"
#include "chart/ChartEditor.h"
#include "chart/ChartFile.h"
#include "chart/kzTeeUtils.h"
#include "foundation/Folders.h"
#include "foundation/UiHooks.h"

namespace {

// Least milliseconds between two drawings when LimitRedraw is on; a request that comes sooner is
// put off by the remaining time.
constexpr qint64 kRedrawInterval = 100;
// A pending redraw older than this no longer holds a drawing back.
constexpr qint64 kPendingRedrawLimit = 1000;

// Asked once all attempts in DrawWithRecovery fail; answering yes makes one more drawing whose
// exception is left to escape.
const QString kDrawFailedText = QStringLiteral(
    "Chart library failed to draw the chart. Please try reverting to a different chart template or editing "
    "the chart to remove the problem. Until the problem is removed, the chart will fail to draw and will "
    "appear black or wrong in some other way. \r\rIf you wish to send a bug report, click the YES button.");

// Every constructed chart, until its destructor runs; LiveCharts exposes it and DeferredRedraw
// draws only for a chart still in it.
QList<TTamberlyChart*>& Charts() {
    static QList<TTamberlyChart*> charts;
    return charts;
}

// Shared by all charts, so series names keep rising through the process instead of restarting per
// chart.
int& SeriesNameCounter() {
    static int counter = 0;
    return counter;
}

}  // namespace

// Milliseconds since the first call: the clock starts when the function first runs, so that call
// returns about 0.
qint64 ChartClockMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// ---- observers ----

TSeriesObserver::TSeriesObserver(QObject* Parent)
    : QObject(Parent) {}

// Leaving through SetSeries takes the observer off its chart's list before it is gone.
TSeriesObserver::~TSeriesObserver() {
    SetSeries(nullptr);
}

// Setting the same plottable again does nothing. The old one is let go first, cutting its
// destroyed connection and leaving the old chart's list. For a plottable on another kind of plot
// FChart stays null and only the connection is made.
void TSeriesObserver::SetSeries(QCPAbstractPlottable* Value) {
    if (Value == FSeries)
        return;
    if (FSeries) {
        disconnect(FConnection);
        if (FChart)
            FChart->SeriesObservers.Remove(this);
        FChart = nullptr;
    }
    FSeries = Value;
    if (FSeries) {
        FConnection = connect(FSeries, &QObject::destroyed, this, &TSeriesObserver::Destroyed);
        FChart = qobject_cast<TTamberlyChart*>(FSeries->parentPlot());
        if (FChart)
            FChart->SeriesObservers.Add(this);
    }
}

// Runs when the watched plottable is destroyed; FSeries and FChart are already null when
// SeriesRemoved runs.
void TSeriesObserver::Destroyed() {
    FSeries = nullptr;
    if (FChart)
        FChart->SeriesObservers.Remove(this);
    FChart = nullptr;
    SeriesRemoved();
}

void TSeriesObservers::Add(TSeriesObserver* Observer) {
    if (!FItems.contains(Observer))
        FItems.append(Observer);
}

void TSeriesObservers::Remove(TSeriesObserver* Observer) {
    FItems.removeAll(Observer);
}

// A plottable counts as held when any observer watches it; GetTagSeries then skips it in its
// search for a free series.
bool TSeriesObservers::ContainsSeries(const QCPAbstractPlottable* Series) const {
    return std::any_of(FItems.begin(), FItems.end(),
                       [&](TSeriesObserver* o) { return o->Series() == Series; });
}

// ---- construction ----

TTamberlyChart::TTamberlyChart(QWidget* Parent)
    : QCustomPlot(Parent) {
    InitChartUnits();
    Charts().append(this);
    setObjectName(QStringLiteral("TamberlyChart"));
    setAntialiasedElements(QCP::aeNone);
    setNotAntialiasedElements(QCP::aeAll);
    // Lines of width 2 through thousands of points: drawn segment by segment, which Qt's raster
    // engine does far faster than one stroked polyline with joins.
    setPlottingHint(QCP::phFastPolylines, true);
    setBackground(QBrush(FColor));
    // Wheel zoom and drag both change the range; wheelEvent and mouseMoveEvent also set
    // UserZoomed, which stops the automatic ranges.
    setInteractions(QCP::iRangeZoom | QCP::iRangeDrag);
    axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    InstallLeftTicker();

    // A vertical line: x in plot coordinates, y from 0 to 1 of the axis rect, so it spans the full
    // height whatever the y range.
    FMarker = new QCPItemStraightLine(this);
    FMarker->setObjectName(QStringLiteral("MarkerLine"));
    FMarker->point1->setTypeX(QCPItemPosition::ptPlotCoords);
    FMarker->point1->setTypeY(QCPItemPosition::ptAxisRectRatio);
    FMarker->point2->setTypeX(QCPItemPosition::ptPlotCoords);
    FMarker->point2->setTypeY(QCPItemPosition::ptAxisRectRatio);
    FMarker->point1->setCoords(0, 0);
    FMarker->point2->setCoords(0, 1);
    FMarker->setPen(QPen(Qt::red, 1, Qt::DashLine));
    FMarker->setVisible(false);
}

TTamberlyChart::~TTamberlyChart() {
    // The series go while the chart is still whole, so that their observers can leave
    // SeriesObservers.
    clearPlottables();
    Charts().removeAll(this);
}

const QList<TTamberlyChart*>& TTamberlyChart::LiveCharts() {
    return Charts();
}

void TTamberlyChart::SetMinimumPieSizeForMarks(double Value) {
    FMinimumPieSizeForMarks = Value;
    Redraw();
}

// ---- the series pool ----

int TTamberlyChart::SeriesCount() const {
    return plottableCount();
}

TChartSeries* TTamberlyChart::Series(int index) const {
    return AsChartSeries(const_cast<TTamberlyChart*>(this)->plottable(index));
}

// Returns the first series in plottable order whose tag matches; tag 0 matches every series. With
// AvailableOnly, series watched by an observer or held in AcquiredSeries are passed over.
TChartSeries* TTamberlyChart::GetTagSeries(int tag, bool AvailableOnly) const {
    for (int i = 0; i < plottableCount(); ++i) {
        TChartSeries* s = Series(i);
        if (!s || (tag != 0 && s->Tag() != tag))
            continue;
        if (AvailableOnly) {
            if (SeriesObservers.ContainsSeries(s->Plottable()))
                continue;
            if (std::any_of(AcquiredSeries.begin(), AcquiredSeries.end(),
                            [&](const QPointer<QCPAbstractPlottable>& p) { return p == s->Plottable(); }))
                continue;
        }
        return s;
    }
    return nullptr;
}

// When all series with the tag are held, the first one found is copied, emptied and given a new
// colour; nullptr only when nothing has the tag. A fast line handed out draws thinned, and every
// series handed out is made active.
TChartSeries* TTamberlyChart::GetAvailableSeries(int tag, const QString& /*Title*/) {
    TChartSeries* s = GetTagSeries(tag, true);
    if (!s) {
        if (TChartSeries* held = GetTagSeries(tag, false)) {
            s = CloneSeries(held);
            // CloneSeries copies the points too, so the copy is emptied for its new user.
            s->Clear();
            PickSeriesColor(s);
            if (auto* bars = dynamic_cast<TBarSeries*>(s))
                bars->SetAutoBarSize(true);
        }
    }
    if (!s)
        return nullptr;
    if (auto* graph = dynamic_cast<TGraphSeries*>(s); graph && graph->Kind() == srFastLine)
        graph->SetDrawAllPoints(false);
    s->SetActive(true);
    s->SetXValuesOrdered(false);
    return s;
}

// Gives the new series a fresh name, its title and hidden marks.
template <class T>
T* TTamberlyChart::AddSeries(T* Series, const QString& Title) {
    Series->SetName(NextSeriesName());
    Series->SetTitle(Title);
    Series->SetMarksVisible(false);
    return Series;
}

TBarSeries* TTamberlyChart::CreateBarSeries(const QString& Title) {
    auto* s = AddSeries(new TBarSeries(xAxis, yAxis), Title);
    s->SetAutoBarSize(true);
    s->SetUseYOrigin(false);
    PickSeriesColor(s);
    return s;
}

TGraphSeries* TTamberlyChart::CreateLineSeries(const QString& Title) {
    auto* s = AddSeries(new TGraphSeries(xAxis, yAxis, srLine), Title);
    s->SetLineWidth(2);
    s->SetXValuesOrdered(false);
    PickSeriesColor(s);
    return s;
}

TGraphSeries* TTamberlyChart::CreateFastLineSeries(const QString& Title) {
    auto* s = AddSeries(new TGraphSeries(xAxis, yAxis, srFastLine), Title);
    s->SetXValuesOrdered(false);
    PickSeriesColor(s);
    return s;
}

TGraphSeries* TTamberlyChart::CreateAreaSeries(const QString& Title) {
    auto* s = AddSeries(new TGraphSeries(xAxis, yAxis, srArea), Title);
    s->SetLineWidth(1);
    s->SetXValuesOrdered(false);
    PickSeriesColor(s);
    return s;
}

TGraphSeries* TTamberlyChart::CreatePointSeries(const QString& Title) {
    auto* s = AddSeries(new TGraphSeries(xAxis, yAxis, srPoint), Title);
    PickSeriesColor(s);
    return s;
}

// Copies kind-specific settings, then the shared flags, the points and the labels into a new
// series with a new name. Any series that is neither bars nor graph gives nullptr with nothing
// created.
TChartSeries* TTamberlyChart::CloneSeries(TChartSeries* Source) {
    TChartSeries* clone = nullptr;
    if (auto* bars = dynamic_cast<TBarSeries*>(Source)) {
        auto* b = AddSeries(new TBarSeries(xAxis, yAxis), bars->Title());
        b->SetAutoBarSize(bars->AutoBarSize());
        b->SetUseYOrigin(bars->UseYOrigin());
        b->SetYOrigin(bars->YOrigin());
        b->SetMultiBar(bars->MultiBar());
        b->SetStackGroup(bars->StackGroup());
        clone = b;
    } else if (auto* graph = dynamic_cast<TGraphSeries*>(Source)) {
        auto* g = AddSeries(new TGraphSeries(xAxis, yAxis, graph->Kind()), graph->Title());
        g->SetStairs(graph->Stairs());
        g->SetDrawAllPoints(graph->DrawAllPoints());
        clone = g;
    } else
        return nullptr;
    clone->SetColor(Source->Color());
    clone->SetLineWidth(Source->LineWidth());
    clone->SetTag(Source->Tag());
    clone->SetActive(Source->Active());
    clone->SetDateTimeX(Source->DateTimeX());
    clone->SetMarksVisible(Source->MarksVisible());
    clone->SetXValuesOrdered(Source->XValuesOrdered());
    QVector<double> x, y;
    for (int i = 0; i < Source->Count(); ++i) {
        x.append(Source->XValue(i));
        y.append(Source->YValue(i));
    }
    clone->SetPoints(x, y);
    clone->SetLabels(Source->Labels());
    return clone;
}

void TTamberlyChart::RemoveSeries(TChartSeries* Series) {
    if (Series)
        removePlottable(Series->Plottable());
}

void TTamberlyChart::RemoveAllSeries() {
    clearPlottables();
}

// Counts up until no child of the chart has the name; with the counter at 6 and kzSeries7 taken,
// it returns kzSeries8.
QString TTamberlyChart::NextSeriesName() {
    for (;;) {
        const QString name = QStringLiteral("kzSeries%1").arg(++SeriesNameCounter());
        if (!findChild<QObject*>(name))
            return name;
    }
}

// Takes the first palette colour no series uses and at least 100 away from the background; after
// that, a random colour, which may match another.
void TTamberlyChart::PickSeriesColor(TChartSeries* Series) {
    for (quint32 value : ChartPalette()) {
        const QColor color = ColorFromTColor(value);
        if (!SeriesWithColor(color) && ColorDistance(color, FColor) >= 100) {
            Series->SetColor(color);
            return;
        }
    }
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> component(0, 255);
    Series->SetColor(QColor(component(random), component(random), component(random)));
}

// Matches on rgb(), so colours differing only in alpha count as equal.
TChartSeries* TTamberlyChart::SeriesWithColor(const QColor& Color) const {
    for (int i = 0; i < SeriesCount(); ++i) {
        TChartSeries* s = Series(i);
        if (s && s->Color().rgb() == Color.rgb())
            return s;
    }
    return nullptr;
}

// ---- chart ----

void TTamberlyChart::SetColor(const QColor& Value) {
    FColor = Value;
    setBackground(QBrush(Value));
}

QString TTamberlyChart::Title() const {
    return FTitle ? FTitle->text() : QString();
}

// The title row is inserted on the first non-empty title; afterwards an empty title keeps the row
// with empty text.
void TTamberlyChart::SetTitle(const QString& Value) {
    if (!FTitle) {
        if (Value.isEmpty())
            return;
        plotLayout()->insertRow(0);
        FTitle = new QCPTextElement(this, Value, QFont(font().family(), font().pointSize() + 2, QFont::Bold));
        plotLayout()->addElement(0, 0, FTitle);
    }
    FTitle->setText(Value);
}

bool TTamberlyChart::LegendVisible() const {
    return legend->visible();
}

void TTamberlyChart::SetLegendVisible(bool Value) {
    legend->setVisible(Value);
}

// ---- axes ----

bool TTamberlyChart::AxisAutomatic(const QCPAxis* Axis) const {
    // Only the left (yAxis) and bottom (xAxis) axes have an automatic flag; any other axis reports
    // false and SetAxisAutomatic ignores it.
    if (Axis == yAxis)
        return FLeftAutomatic;
    if (Axis == xAxis)
        return FBottomAutomatic;
    return false;
}

void TTamberlyChart::SetAxisAutomatic(QCPAxis* Axis, bool Value) {
    if (Axis == yAxis)
        FLeftAutomatic = Value;
    else if (Axis == xAxis)
        FBottomAutomatic = Value;
}

// Checks come before any change, so a throw leaves the axis and its flag as they were. A too
// narrow range is widened upward from Minimum.
void TTamberlyChart::SetAxisMinMax(QCPAxis* Axis, double Minimum, double Maximum) {
    if (!std::isfinite(Minimum) || !std::isfinite(Maximum) || Minimum > Maximum)
        throw EChartAxisError(QStringLiteral("Axis minimum value must be <= maximum."));
    if (Axis->scaleType() == QCPAxis::stLogarithmic && Minimum <= 0)
        throw EChartAxisError(QStringLiteral("Logarithmic axis minimum must be above zero."));
    SetAxisAutomatic(Axis, false);
    if (Maximum - Minimum < ChartMinimumAxisRange())
        Maximum = Minimum + ChartMinimumAxisRange();
    Axis->setRange(Minimum, Maximum);
}

bool TTamberlyChart::LeftAxisLogarithmic() const {
    return yAxis->scaleType() == QCPAxis::stLogarithmic;
}

void TTamberlyChart::SetLeftAxisLogarithmic(bool Value) {
    yAxis->setScaleType(Value ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    InstallLeftTicker();
}

bool TTamberlyChart::LeftAxisExponentLabels() const {
    return FLeftExponentLabels;
}

void TTamberlyChart::SetLeftAxisExponentLabels(bool Value) {
    FLeftExponentLabels = Value;
    InstallLeftTicker();
}

// The ticker class depends on the scale, so it is replaced whenever the scale or the exponent flag
// changes.
void TTamberlyChart::InstallLeftTicker() {
    if (LeftAxisLogarithmic()) {
        auto ticker = QSharedPointer<TFilteredLogTicker>::create(this, yAxis);
        ticker->ExponentLabels = FLeftExponentLabels;
        yAxis->setTicker(ticker);
        yAxis->setNumberFormat(QStringLiteral("eb"));
        yAxis->setNumberPrecision(0);
    } else {
        auto ticker = QSharedPointer<TFilteredTicker>::create(this, yAxis);
        ticker->ExponentLabels = FLeftExponentLabels;
        yAxis->setTicker(ticker);
        yAxis->setNumberFormat(QStringLiteral("g"));
        yAxis->setNumberPrecision(6);
    }
}

void TTamberlyChart::SetBottomAxisDateTime(bool Value, const QString& Format) {
    FBottomDateTime = Value;
    FBottomDateTimeFormat = Format;
    FBottomTextTicker = false;
    UpdateBottomTicker();
}

// The longest label list among active series wins, label i at x = i. Otherwise a date-time ticker
// is used when asked for or an active, non-empty series has date-time x; an existing one only gets
// its format updated.
void TTamberlyChart::UpdateBottomTicker() {
    // Labelled bars put their labels on the bottom axis; a time series, its times.
    QStringList labels;
    for (int i = 0; i < SeriesCount(); ++i) {
        TChartSeries* s = Series(i);
        if (s && s->Active() && !s->Labels().isEmpty() && s->Labels().size() > labels.size())
            labels = s->Labels();
    }
    if (!labels.isEmpty()) {
        auto ticker = QSharedPointer<QCPAxisTickerText>::create();
        for (int i = 0; i < labels.size(); ++i)
            ticker->addTick(i, labels[i]);
        xAxis->setTicker(ticker);
        FBottomTextTicker = true;
        return;
    }
    bool dateTime = FBottomDateTime;
    for (int i = 0; i < SeriesCount() && !dateTime; ++i) {
        TChartSeries* s = Series(i);
        dateTime = s && s->Active() && s->DateTimeX() && s->Count() > 0;
    }
    const bool isDateTime = dynamic_cast<TDateTimeTicker*>(xAxis->ticker().data()) != nullptr;
    if (dateTime) {
        if (!isDateTime || FBottomTextTicker) {
            auto ticker = QSharedPointer<TDateTimeTicker>::create();
            ticker->setDateTimeFormat(FBottomDateTimeFormat);
            xAxis->setTicker(ticker);
        } else
            static_cast<TDateTimeTicker*>(xAxis->ticker().data())->setDateTimeFormat(FBottomDateTimeFormat);
    } else if (isDateTime || FBottomTextTicker)
        xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    FBottomTextTicker = false;
}

// Applies to the y axis only. With IgnoreNegativeYAxisLabels, any value below 1e-15, zero
// included, returns true.
bool TTamberlyChart::FilterAxisLabel(const QCPAxis* Axis, double& Value) const {
    if (Axis != yAxis)
        return false;
    bool stop = false;
    if (RoundZeroYAxisLabel && std::fabs(Value) < 1e-15)
        Value = 0;
    if (IgnoreNegativeYAxisLabels && Value < 1e-15)
        stop = true;
    return stop;
}

void TTamberlyChart::ResetZoom() {
    UserZoomed = false;
    Redraw();
}

// Sets one axis to the union of the active series' bounds. Linear y includes 0 for bars and gets 5
// % of the span above, below only when negative: bars from 2 to 10 give 0 to 10.5. A log axis uses
// least positive y values and doubles outward: 1 to 100 gives 0.5 to 200.
void TTamberlyChart::ApplyAutomaticRange(QCPAxis* Axis) {
    const bool log = Axis->scaleType() == QCPAxis::stLogarithmic;
    const bool vertical = Axis == yAxis;
    bool any = false;
    double lo = 0, hi = 0;
    for (int i = 0; i < SeriesCount(); ++i) {
        TChartSeries* s = Series(i);
        double minX, maxX, minY, maxY, minPositiveY;
        if (!s || !s->Active() || !s->Bounds(minX, maxX, minY, maxY, minPositiveY))
            continue;
        double a = vertical ? minY : minX;
        const double b = vertical ? maxY : maxX;
        if (vertical) {
            // Bars stand on zero.
            if (s->Kind() == srBar && !log)
                a = std::min(a, 0.0);
            if (log) {
                if (minPositiveY <= 0)
                    continue;
                a = minPositiveY;
            }
        }
        if (!any) {
            lo = a;
            hi = b;
            any = true;
        } else {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    }
    if (!any)
        return;
    if (!vertical) {
        // Bars reach half a width beyond their centres.
        for (int i = 0; i < SeriesCount(); ++i) {
            if (auto* bars = dynamic_cast<TBarSeries*>(Series(i));
                bars && bars->Active() && bars->Count() > 0) {
                lo -= bars->width() / 2;
                hi += bars->width() / 2;
                break;
            }
        }
    }
    if (log) {
        hi = std::max(hi, lo);
        lo /= 2;
        hi *= 2;
    } else {
        const double margin = (hi - lo) * (vertical ? 0.05 : 0.0);
        if (vertical && lo < 0)
            lo -= margin;
        hi += margin;
    }
    // A span below the minimum is rebuilt round its centre: a constant y of 50 gives 45 to 55 when
    // ChartMinimumAxisRange is under 5.
    if (hi - lo < ChartMinimumAxisRange()) {
        const double centre = (hi + lo) / 2;
        const double half = std::max(std::fabs(centre) * 0.1, ChartMinimumAxisRange());
        lo = log ? centre / 2 : centre - half;
        hi = log ? centre * 2 : centre + half;
    }
    Axis->setRange(lo, hi);
}

// ---- marker line ----

bool TTamberlyChart::MarkerVisible() const {
    return FMarker->visible();
}

void TTamberlyChart::SetMarkerVisible(bool Value) {
    FMarker->setVisible(Value);
}

double TTamberlyChart::MarkerPosition() const {
    return FMarker->point1->coords().x();
}

void TTamberlyChart::SetMarkerPosition(double X) {
    FMarker->point1->setCoords(X, 0);
    FMarker->point2->setCoords(X, 1);
    FMarker->setVisible(true);
}

// ---- drawing ----

void TTamberlyChart::PrepareDraw() {
    // The ticker and ranges must be settled before PrepareView, which picks each graph's points
    // for the current x range.
    UpdateBottomTicker();
    if (!UserZoomed) {
        if (FLeftAutomatic)
            ApplyAutomaticRange(yAxis);
        if (FBottomAutomatic)
            ApplyAutomaticRange(xAxis);
    }
    // Later series over earlier ones when the z-order applies; otherwise as added, which is
    // the same order in this chart.
    ArrangeBars();
    // The axis rect has no width before its first layout; the widget width stands in then, and at
    // least 1 column is passed.
    const int pixels = std::max(1, axisRect()->width() > 0 ? axisRect()->width() : width());
    for (int i = 0; i < SeriesCount(); ++i) {
        if (auto* graph = dynamic_cast<TGraphSeries*>(Series(i)))
            graph->PrepareView(pixels);
    }
}

void TTamberlyChart::ArrangeBars() {
    // Side-by-side bars each take a column at every x; stacked bars share the column of their
    // stack group and stand on the one below, so that peak lists drawn into one chart with
    // their own groups stand side by side. Hidden series take no column. Redone before every
    // drawing: the modes, groups and visibility can change in between without telling us.
    std::map<int, TBarSeries*> topOfGroup;
    QList<TBarSeries*> columns;
    for (int i = 0; i < SeriesCount(); ++i) {
        auto* bars = dynamic_cast<TBarSeries*>(Series(i));
        if (!bars)
            continue;
        TBarSeries* below = nullptr;
        bool column = false;
        if (bars->Active() && bars->MultiBar() == mbSide) {
            column = true;
        } else if (bars->Active() && bars->MultiBar() == mbStacked) {
            // The first active stacked series of a group takes the column; each later one stands
            // on the previous top. Stacked A and B in group 1, stacked C in group 2 and
            // side-by-side D: A, C and D take columns, B stands on A, all four get Columns 3.
            TBarSeries*& top = topOfGroup[bars->StackGroup()];
            below = top;
            column = top == nullptr;
            top = bars;
        }
        // Inactive and plain series get nullptr here, which takes them off any stack.
        if (bars->barBelow() != below)
            bars->moveAbove(below);
        if (column)
            columns.append(bars);
        else if (bars->barsGroup())
            bars->setBarsGroup(nullptr);
    }
    // An automatic width shares the x slot among the columns, so neighbours do not overlap.
    const int share = std::max<int>(1, columns.size());
    for (int i = 0; i < SeriesCount(); ++i) {
        if (auto* bars = dynamic_cast<TBarSeries*>(Series(i)))
            bars->SetColumns(bars->barBelow() || columns.contains(bars) ? share : 1);
    }
    // A single column needs no group, so it leaves any group it was in.
    if (columns.size() < 2) {
        for (TBarSeries* bars : columns)
            bars->setBarsGroup(nullptr);
        return;
    }
    if (!FBarsGroup) {
        // Made once per chart and kept; bars in it stand 1 pixel apart.
        FBarsGroup = new QCPBarsGroup(this);
        FBarsGroup->setSpacingType(QCPBarsGroup::stAbsolute);
        FBarsGroup->setSpacing(1);
    }
    QList<QCPBars*> wanted;
    for (TBarSeries* bars : columns)
        wanted.append(bars);
    // The group is refilled only when its members or their order differ.
    if (FBarsGroup->bars() != wanted) {
        FBarsGroup->clear();
        for (QCPBars* bars : wanted)
            bars->setBarsGroup(FBarsGroup);
    }
}

void TTamberlyChart::DrawChart() {
    PrepareDraw();
    replot(rpRefreshHint);
}

// Draws at once unless LimitRedraw is set and the last drawing was under 100 ms ago, or a
// scheduled redraw under a second old is pending. Otherwise one redraw is scheduled for the
// remaining time, at least 10 ms: 30 ms after a drawing, it waits 70 ms.
void TTamberlyChart::InternalDraw() {
    const qint64 now = Clock();
    const qint64 since = FLastPaint < 0 ? std::numeric_limits<qint64>::max() : now - FLastPaint;
    bool draw = !LimitRedraw || since >= kRedrawInterval;
    if (draw && TimeEventSet && now - FRedrawScheduledAt <= kPendingRedrawLimit)
        draw = false;  // the pending redraw follows
    if (draw) {
        FLastPaint = now;
        DrawWithRecovery();
        return;
    }
    if (!TimeEventSet && since < kRedrawInterval)
        ScheduleRedraw(std::max<qint64>(10, kRedrawInterval - since));
}

void TTamberlyChart::ScheduleRedraw(qint64 Delay) {
    TimeEventSet = true;
    FRedrawScheduledAt = Clock();
    QTimer::singleShot(static_cast<int>(Delay), Qt::PreciseTimer, this, &TTamberlyChart::DeferredRedraw);
}

void TTamberlyChart::DeferredRedraw() {
    if (!Charts().contains(this))
        return;
    TimeEventSet = false;
    InternalDraw();
}

// After a failed drawing it makes one quiet attempt only, so the question is not asked on every
// paint. Otherwise a failure is retried with automatic axes and no zoom, then the chart is saved
// as error.tee and the user asked. Only std::exception is caught.
void TTamberlyChart::DrawWithRecovery() {
    if (!PaintOK) {
        try {
            DrawChart();
            PaintOK = true;
        } catch (const std::exception&) {
            // Already reported once; the chart stays as it is until the problem is removed.
        }
        return;
    }
    PaintOK = false;
    try {
        DrawChart();
        PaintOK = true;
        return;
    } catch (const std::exception&) {
    }
    FLeftAutomatic = true;
    FBottomAutomatic = true;
    UserZoomed = false;
    try {
        DrawChart();
        PaintOK = true;
        return;
    } catch (const std::exception&) {
    }
    try {
        QDir().mkpath(DataFolder());
        SaveChartFile(*this, DataFolder() + QStringLiteral("error.tee"));
    } catch (const std::exception&) {
        // The question matters more than the copy for diagnosis.
    }
    if (AskYesNo(kDrawFailedText)) {
        // Uncaught on purpose: the failure goes on to the problem report.
        DrawChart();
        PaintOK = true;
    }
}

QImage TTamberlyChart::RenderToImage() {
    PrepareDraw();
    const int w = std::max(1, width());
    const int h = std::max(1, height());
    return toPixmap(w, h).toImage();
}

void TTamberlyChart::SaveToImage(const QString& FileName) {
    const QImage image = RenderToImage();
    // A .bmp suffix in any case gives BMP; every other name is saved as PNG, whatever its suffix.
    const bool bmp = QFileInfo(FileName).suffix().compare(QStringLiteral("bmp"), Qt::CaseInsensitive) == 0;
    if (!image.save(FileName, bmp ? "BMP" : "PNG"))
        throw Exception(QStringLiteral("Unable to save the chart as %1").arg(FileName));
}

// ---- mouse ----

void TTamberlyChart::mouseDoubleClickEvent(QMouseEvent* event) {
    QCustomPlot::mouseDoubleClickEvent(event);
    emit EditRequested();
    if (EditOnDoubleClick)
        ShowChartEditor(this, this);
}

void TTamberlyChart::wheelEvent(QWheelEvent* event) {
    UserZoomed = true;
    QCustomPlot::wheelEvent(event);
}

void TTamberlyChart::mouseMoveEvent(QMouseEvent* event) {
    // Dragging moves the visible range: the user's choice from now on.
    if (event->buttons() & Qt::LeftButton)
        UserZoomed = true;
    QCustomPlot::mouseMoveEvent(event);
}
