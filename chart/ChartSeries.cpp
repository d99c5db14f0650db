/*
 * Wraps QCustomPlot plottables in one series interface. TChartSeries maps Name to the object name,
 * Title to the plottable's name and Active to visibility. TBarSeries keeps its points in QCPBars
 * and derives the bar width from the spacing of the keys. TGraphSeries keeps every point in FX and
 * FY, with cached bounds and, while X is sorted, a min/max pyramid. Its graph data is only a view:
 * data changes mark it stale, and PrepareView refills it with either all points or two extremes
 * per pyramid cell for the visible key range and pixel width.
 */
#include "chart/ChartSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/MinMaxPyramid.h"
#include "chart/TamberlyChart.h"

namespace {

// Below this many points the graph simply holds them all.
constexpr int kPyramidThreshold = 16384;

}  // namespace

TChartSeries::~TChartSeries() = default;

TTamberlyChart* TChartSeries::Chart() const {
    return qobject_cast<TTamberlyChart*>(Plottable()->parentPlot());
}

QString TChartSeries::Name() const {
    return Plottable()->objectName();
}

void TChartSeries::SetName(const QString& Value) {
    Plottable()->setObjectName(Value);
}

QString TChartSeries::Title() const {
    return Plottable()->name();
}

void TChartSeries::SetTitle(const QString& Value) {
    Plottable()->setName(Value);
}

bool TChartSeries::Active() const {
    return Plottable()->visible();
}

void TChartSeries::SetActive(bool Value) {
    Plottable()->setVisible(Value);
}

int TChartSeries::LineWidth() const {
    // The pen width is a real number and is rounded to the integer this interface uses.
    return qRound(Plottable()->pen().widthF());
}

void TChartSeries::SetLineWidth(int Value) {
    QPen pen = Plottable()->pen();
    pen.setWidth(Value);
    Plottable()->setPen(pen);
}

void TChartSeries::AddLabelled(const QString& Label, double Value) {
    // The point's X is the current count, so labelled points land at 0, 1, 2 and so on. The label
    // is appended first, so label i belongs to point i.
    const double x = Count();
    FLabels.append(Label);
    AddXY(x, Value);
}

// Returns false for an empty series and leaves the outputs untouched. MinPositiveY stays 0 when no
// Y is positive; Y values {-2, 3, 0.5} give 0.5.
bool TChartSeries::Bounds(double& MinX, double& MaxX, double& MinY, double& MaxY,
                          double& MinPositiveY) const {
    const int n = Count();
    if (n == 0)
        return false;
    MinX = MaxX = XValue(0);
    MinY = MaxY = YValue(0);
    MinPositiveY = 0;
    for (int i = 0; i < n; ++i) {
        const double x = XValue(i);
        const double y = YValue(i);
        MinX = std::min(MinX, x);
        MaxX = std::max(MaxX, x);
        MinY = std::min(MinY, y);
        MaxY = std::max(MaxY, y);
        if (y > 0 && (MinPositiveY == 0 || y < MinPositiveY))
            MinPositiveY = y;
    }
    return true;
}

TChartSeries* AsChartSeries(QObject* Object) {
    // Gives null for an object that is not a chart series.
    return dynamic_cast<TChartSeries*>(Object);
}

// ---- bars ----

TBarSeries::TBarSeries(QCPAxis* KeyAxis, QCPAxis* ValueAxis)
    : QCPBars(KeyAxis, ValueAxis) {
    // The width is in key units, so UpdateWidth can set it from the spacing of the keys.
    setWidthType(wtPlotCoords);
    setWidth(0.8);
    UpdateBase();
}

TBarSeries::~TBarSeries() = default;

QColor TBarSeries::Color() const {
    return brush().color();
}

void TBarSeries::SetColor(const QColor& Value) {
    setBrush(QBrush(Value));
    // The outline is a darker shade of the fill, and it keeps the current pen width, so a line
    // width set earlier survives a colour change.
    QPen outline(Value.darker(130));
    outline.setWidthF(pen().widthF());
    setPen(outline);
}

void TBarSeries::Clear() {
    data()->clear();
    ClearLabels();
}

void TBarSeries::AddXY(double X, double Y) {
    addData(X, Y);
    if (FAutoBarSize)
        UpdateWidth();
}

void TBarSeries::SetPoints(const QVector<double>& X, const QVector<double>& Y) {
    setData(X, Y);
    if (FAutoBarSize)
        UpdateWidth();
}

int TBarSeries::Count() const {
    return data()->size();
}

double TBarSeries::XValue(int index) const {
    // The index must be within 0 to Count()-1; it is not checked.
    return (data()->constBegin() + index)->key;
}

double TBarSeries::YValue(int index) const {
    return (data()->constBegin() + index)->value;
}

void TBarSeries::SetAutoBarSize(bool Value) {
    FAutoBarSize = Value;
    if (Value)
        UpdateWidth();
}

void TBarSeries::SetUseYOrigin(bool Value) {
    FUseYOrigin = Value;
    UpdateBase();
}

void TBarSeries::SetYOrigin(double Value) {
    FYOrigin = Value;
    UpdateBase();
}

void TBarSeries::SetColumns(int Value) {
    if (Value == FColumns)
        return;
    // Several bar series side by side share the slot by dividing the width; values below 1 become
    // 1.
    FColumns = std::max(1, Value);
    if (FAutoBarSize)
        UpdateWidth();
}

void TBarSeries::UpdateBase() {
    // Without the origin the bars grow from the lowest value a logarithmic axis can show, so
    // that they stand on the axis bottom in both scales.
    setBaseValue(FUseYOrigin ? FYOrigin : 0);
}

// Finds the smallest positive gap between consecutive keys and takes 80 % of it per column. Keys
// 0, 1 and 3 give 0.8 / FColumns. With fewer than two distinct keys it falls back to 0.8 /
// FColumns, and repeated keys are ignored.
void TBarSeries::UpdateWidth() {
    double closest = std::numeric_limits<double>::max();
    double previous = 0;
    bool first = true;
    for (auto it = data()->constBegin(); it != data()->constEnd(); ++it) {
        if (!first && it->key > previous)
            closest = std::min(closest, it->key - previous);
        previous = it->key;
        first = false;
    }
    setWidth((closest == std::numeric_limits<double>::max() ? 0.8 : 0.8 * closest) / FColumns);
}

// ---- lines, areas, points ----

TGraphSeries::TGraphSeries(QCPAxis* KeyAxis, QCPAxis* ValueAxis, TChartSeriesKind Kind)
    : QCPGraph(KeyAxis, ValueAxis)
    , FKind(Kind)
    , FColor(Qt::black) {
    ApplyStyle();
}

TGraphSeries::~TGraphSeries() = default;

void TGraphSeries::drawFill(QCPPainter* painter, QVector<QPointF>* lines) const {
    // The filled area under a spectrum, drawn as one polygon of thousands of spiky edges, made
    // the raster engine spend ten times as long as on the same area cut into narrow strips
    // that share their vertical edges: a full analogue scan took about 30 ms a drawing, and
    // the scan waits while the chart draws. The strips cover exactly the same pixels.
    if (channelFillGraph() || lineStyle() == lsImpulse || painter->brush().style() == Qt::NoBrush ||
        painter->brush().color().alpha() == 0) {
        QCPGraph::drawFill(painter, lines);
        return;
    }
    constexpr int kStripPoints = 64;
    applyFillAntialiasingHint(painter);
    const QVector<QCPDataRange> segments = getNonNanSegments(lines, keyAxis()->orientation());
    QPolygonF strip;
    // 65 line points plus the two base points closing the strip.
    strip.reserve(kStripPoints + 3);
    for (const QCPDataRange& segment : segments) {
        // Each strip covers 64 segments, and the next strip starts on the last point of this one.
        // A 150-point segment gives strips over 0–64, 64–128 and 128–149.
        for (int from = segment.begin(); from < segment.end() - 1; from += kStripPoints) {
            const int to = std::min(segment.end(), from + kStripPoints + 1);
            strip.clear();
            strip << getFillBasePoint(lines->at(from));
            for (int i = from; i < to; ++i)
                strip << lines->at(i);
            strip << getFillBasePoint(lines->at(to - 1));
            painter->drawPolygon(strip);
        }
    }
}

void TGraphSeries::SetColor(const QColor& Value) {
    FColor = Value;
    ApplyStyle();
}

void TGraphSeries::SetLineWidth(int Value) {
    FLineWidth = Value;
    ApplyStyle();
}

void TGraphSeries::SetStairs(bool Value) {
    FStairs = Value;
    ApplyStyle();
}

// Pen, brush, line and scatter styles all come from FKind, FColor, FLineWidth and FStairs, so each
// setter just stores its value and reapplies them all. Areas use stairs as a left step, points are
// 6-pixel discs with no line, and srBar is drawn like a line.
void TGraphSeries::ApplyStyle() {
    QPen pen(FColor);
    pen.setWidth(FLineWidth);
    switch (FKind) {
    case srArea:
        // Filled to the axis, without outline.
        setPen(Qt::NoPen);
        setBrush(QBrush(FColor));
        setLineStyle(FStairs ? lsStepLeft : lsLine);
        setScatterStyle(QCPScatterStyle());
        break;
    case srPoint:
        setPen(pen);
        setBrush(Qt::NoBrush);
        setLineStyle(lsNone);
        setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, FColor, FColor, 6));
        break;
    case srBar:
    case srLine:
    case srFastLine:
        setPen(pen);
        setBrush(Qt::NoBrush);
        setLineStyle(FStairs ? lsStepLeft : lsLine);
        setScatterStyle(QCPScatterStyle());
        break;
    }
}

void TGraphSeries::Extend(double X, double Y) const {
    // Runs after the push, so a size of 1 means this is the first point and the bounds restart
    // from it.
    if (FX.size() == 1) {
        FMinX = FMaxX = X;
        FMinY = FMaxY = Y;
        FMinPositiveY = 0;
    }
    FMinX = std::min(FMinX, X);
    FMaxX = std::max(FMaxX, X);
    FMinY = std::min(FMinY, Y);
    FMaxY = std::max(FMaxY, Y);
    if (Y > 0 && (FMinPositiveY == 0 || Y < FMinPositiveY))
        FMinPositiveY = Y;
}

// The bounds are recomputed by a full scan only when FBoundsValid is false, as after SetPoints or
// SetYValue; otherwise the cache kept up by AddXY is returned.
bool TGraphSeries::Bounds(double& MinX, double& MaxX, double& MinY, double& MaxY,
                          double& MinPositiveY) const {
    if (FX.empty())
        return false;
    if (!FBoundsValid) {
        FMinX = FMaxX = FX[0];
        FMinY = FMaxY = FY[0];
        FMinPositiveY = 0;
        for (std::size_t i = 0; i < FX.size(); ++i) {
            FMinX = std::min(FMinX, FX[i]);
            FMaxX = std::max(FMaxX, FX[i]);
            FMinY = std::min(FMinY, FY[i]);
            FMaxY = std::max(FMaxY, FY[i]);
            if (FY[i] > 0 && (FMinPositiveY == 0 || FY[i] < FMinPositiveY))
                FMinPositiveY = FY[i];
        }
        FBoundsValid = true;
    }
    MinX = FMinX;
    MaxX = FMaxX;
    MinY = FMinY;
    MaxY = FMaxY;
    MinPositiveY = FMinPositiveY;
    return true;
}

void TGraphSeries::Clear() {
    FBoundsValid = false;
    FX.clear();
    FY.clear();
    // An empty series counts as sorted, and the cleared graph data is a full view of it.
    FSorted = true;
    if (FPyramid)
        FPyramid->Clear();
    ClearLabels();
    data()->clear();
    FViewAll = true;
}

// Sorting is lost at the first X below the previous one and comes back only through Clear or
// SetPoints. The pyramid is appended to while it matches FX in length, and rebuilt otherwise. A
// point goes straight into the graph data only while the full view is shown and the data is
// unsorted or still under the threshold; otherwise the view is marked stale.
void TGraphSeries::AddXY(double X, double Y) {
    if (!FX.empty() && X < FX.back())
        FSorted = false;
    FX.push_back(X);
    FY.push_back(Y);
    if (FBoundsValid || FX.size() == 1) {
        Extend(X, Y);
        FBoundsValid = true;
    }
    if (FSorted) {
        if (!FPyramid)
            FPyramid = std::make_unique<TMinMaxPyramid>();
        if (FPyramid->Count() + 1 == FX.size())
            FPyramid->Append(Y);
        else
            FPyramid->Rebuild(FY);
    }
    if (FViewAll && (!FSorted || Count() <= kPyramidThreshold))
        addData(X, Y);
    else
        InvalidateView();
}

void TGraphSeries::SetPoints(const QVector<double>& X, const QVector<double>& Y) {
    // The longer input is cut to the shorter one: 5 X and 3 Y values keep 3 points.
    const qsizetype n = std::min(X.size(), Y.size());
    FX.assign(X.begin(), X.begin() + n);
    FY.assign(Y.begin(), Y.begin() + n);
    FSorted = std::is_sorted(FX.begin(), FX.end());
    FBoundsValid = false;
    if (!FPyramid)
        FPyramid = std::make_unique<TMinMaxPyramid>();
    if (FSorted)
        FPyramid->Rebuild(FY);
    else
        FPyramid->Clear();
    InvalidateView();
}

// The index is not checked, and the whole pyramid is rebuilt for one changed value. In a full,
// sorted view the graph data matches FX index for index, so the value is patched in place.
// Unsorted data was sorted by key on copy, so there the view is rebuilt.
void TGraphSeries::SetYValue(int index, double Y) {
    FY[index] = Y;
    FBoundsValid = false;
    if (FSorted && FPyramid)
        FPyramid->Rebuild(FY);
    if (FViewAll) {
        auto it = data()->begin() + index;
        if (FSorted)
            it->value = Y;
        else
            InvalidateView();
    } else
        InvalidateView();
}

void TGraphSeries::InvalidateView() {
    FViewAll = false;
    // A width of 0 matches no request, since PrepareView raises Pixels to at least 1, so the next
    // call rebuilds.
    FViewPixels = 0;
}

// Reduction is used only above the threshold, with sorted X and a pyramid matching FX in length.
// Otherwise every point is copied in once until the view is marked stale. A reduced view is kept
// while the pixel width and key range stay the same.
void TGraphSeries::PrepareView(int Pixels) {
    Pixels = std::max(Pixels, 1);
    const bool pyramid = FSorted && Count() > kPyramidThreshold && FPyramid && FPyramid->Count() == FX.size();
    if (!pyramid) {
        if (!FViewAll) {
            QVector<double> x(FX.begin(), FX.end());
            QVector<double> y(FY.begin(), FY.end());
            setData(x, y, FSorted);
            FViewAll = true;
        }
        return;
    }
    const QCPRange range = keyAxis()->range();
    if (!FViewAll && FViewPixels == Pixels && FViewRange == range)
        return;
    FViewAll = false;
    FViewPixels = Pixels;
    FViewRange = range;

    // One point outside the range on each side keeps the line running to the axis edge.
    std::size_t from = std::lower_bound(FX.begin(), FX.end(), range.lower) - FX.begin();
    std::size_t to = std::upper_bound(FX.begin(), FX.end(), range.upper) - FX.begin();
    if (from > 0)
        --from;
    if (to < FX.size())
        ++to;
    QVector<QCPGraphData> view;
    const std::size_t points = to - from;
    // At most four points per pixel are copied as they are; beyond that each pyramid cell
    // contributes two points.
    if (points <= static_cast<std::size_t>(4 * Pixels)) {
        view.reserve(static_cast<qsizetype>(points));
        for (std::size_t i = from; i < to; ++i)
            view.append(QCPGraphData(FX[i], FY[i]));
    } else {
        const int level = FPyramid->LevelFor(points, static_cast<std::size_t>(Pixels));
        const std::size_t cell = FPyramid->CellSize(level);
        // With a cell size of 256, from = 1000 and to = 5000 give cells 3 to 19, that is 17 cells
        // and 34 view points.
        const std::size_t firstCell = from / cell;
        const std::size_t lastCell = (to - 1) / cell;
        view.reserve(static_cast<qsizetype>(2 * (lastCell - firstCell + 1)));
        for (std::size_t c = firstCell; c <= lastCell; ++c) {
            const std::size_t begin = c * cell;
            const std::size_t end = std::min(FX.size(), begin + cell) - 1;
            // The extremes of the cell at its two ends: the line covers the whole band.
            const double lo = FPyramid->CellMin(level, c);
            const double hi = FPyramid->CellMax(level, c);
            // The order of low and high follows whether the cell starts above or below where it
            // ends, so the line keeps the data's direction.
            const bool fallingFirst = FY[begin] > FY[end];
            view.append(QCPGraphData(FX[begin], fallingFirst ? hi : lo));
            view.append(QCPGraphData(FX[end], fallingFirst ? lo : hi));
        }
    }
    // The view is built in key order, so it is marked as already sorted.
    data()->set(view, true);
}

int TGraphSeries::ViewCount() const {
    // The number of points actually held for drawing, which can be far fewer than Count() when the
    // view is reduced.
    return data()->size();
}

qint64 TGraphSeries::MemoryBytes() const {
    // An estimate based on reserved capacity: the raw arrays, plus the pyramid, plus the points in
    // the view.
    qint64 bytes = static_cast<qint64>((FX.capacity() + FY.capacity()) * sizeof(double));
    if (FPyramid)
        bytes += static_cast<qint64>(FPyramid->MemoryBytes());
    bytes += static_cast<qint64>(data()->size()) * static_cast<qint64>(sizeof(QCPGraphData));
    return bytes;
}
