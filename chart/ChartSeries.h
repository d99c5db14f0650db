// The series kinds a chart holds: bars, and lines, fast lines, filled areas and points over one
// graph class. Each series carries the integer tag the drawing of peak lists looks series up by,
// its own copy of the points, and the flags the chart file stores.
#pragma once

#include <memory>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>
#include <qcustomplot.h>

class TTamberlyChart;
class TMinMaxPyramid;

// Stored by name in chart files, so the order here is free to change.
enum TChartSeriesKind { srBar, srLine, srFastLine, srArea, srPoint };

// What every series of a TTamberlyChart offers, whatever plottable draws it. The series is the
// plottable itself (a QObject, owned by the chart); this is the part the system's code talks to.
class TChartSeries {
public:
    virtual ~TChartSeries();

    virtual QCPAbstractPlottable* Plottable() = 0;
    virtual const QCPAbstractPlottable* Plottable() const = 0;
    virtual TChartSeriesKind Kind() const = 0;
    // The chart the series belongs to; nullptr for a chart of another class.
    TTamberlyChart* Chart() const;

    // The component name ("kzSeries7"); the QObject's objectName.
    QString Name() const;
    void SetName(const QString& Value);
    // The caption in the legend: the plottable's name.
    QString Title() const;
    void SetTitle(const QString& Value);
    int Tag() const { return FTag; }
    void SetTag(int Value) { FTag = Value; }
    // Drawn or not.
    bool Active() const;
    void SetActive(bool Value);
    virtual QColor Color() const = 0;
    virtual void SetColor(const QColor& Value) = 0;
    virtual int LineWidth() const;
    virtual void SetLineWidth(int Value);
    // Whether the x values are date-times (days since 1899-12-30) drawn on a time axis.
    bool DateTimeX() const { return FDateTimeX; }
    void SetDateTimeX(bool Value) { FDateTimeX = Value; }
    bool MarksVisible() const { return FMarksVisible; }
    void SetMarksVisible(bool Value) { FMarksVisible = Value; }
    // Kept as a flag: the graph underneath always draws in x order.
    bool XValuesOrdered() const { return FXValuesOrdered; }
    void SetXValuesOrdered(bool Value) { FXValuesOrdered = Value; }

    virtual void Clear() = 0;
    virtual void AddXY(double X, double Y) = 0;
    // Replaces all points; X must be as long as Y.
    virtual void SetPoints(const QVector<double>& X, const QVector<double>& Y) = 0;
    // A bar labelled with a text at the next whole x position (0, 1, 2...).
    void AddLabelled(const QString& Label, double Value);
    virtual int Count() const = 0;
    virtual double XValue(int index) const = 0;
    virtual double YValue(int index) const = 0;
    // The least and greatest x and y, and the least positive y (0 when none), for the
    // automatic axes; false for an empty series.
    virtual bool Bounds(double& MinX, double& MaxX, double& MinY, double& MaxY, double& MinPositiveY) const;
    // Labels of the points added with AddLabelled, in order; empty for plain points.
    const QStringList& Labels() const { return FLabels; }
    void SetLabels(const QStringList& Value) { FLabels = Value; }

protected:
    void ClearLabels() { FLabels.clear(); }

private:
    int FTag = 0;
    bool FDateTimeX = false;
    bool FMarksVisible = false;
    bool FXValuesOrdered = false;
    QStringList FLabels;
};

// Returns the series behind a plottable or a QObject, or nullptr.
TChartSeries* AsChartSeries(QObject* Object);

enum TMultiBar { mbNone, mbSide, mbStacked };

class TBarSeries : public QCPBars, public TChartSeries {
    Q_OBJECT
public:
    TBarSeries(QCPAxis* KeyAxis, QCPAxis* ValueAxis);
    ~TBarSeries() override;

    QCPAbstractPlottable* Plottable() override { return this; }
    const QCPAbstractPlottable* Plottable() const override { return this; }
    TChartSeriesKind Kind() const override { return srBar; }
    QColor Color() const override;
    void SetColor(const QColor& Value) override;

    void Clear() override;
    void AddXY(double X, double Y) override;
    void SetPoints(const QVector<double>& X, const QVector<double>& Y) override;
    int Count() const override;
    double XValue(int index) const override;
    double YValue(int index) const override;

    // The bar width follows the spacing of the x values (80 % of the closest pair).
    bool AutoBarSize() const { return FAutoBarSize; }
    void SetAutoBarSize(bool Value);
    // The number of columns that share each x slot (side-by-side bars, stack groups); the
    // automatic width is divided among them. The chart sets it before drawing.
    int Columns() const { return FColumns; }
    void SetColumns(int Value);
    // With UseYOrigin off, bars stand on the bottom of the axis instead of at YOrigin.
    bool UseYOrigin() const { return FUseYOrigin; }
    void SetUseYOrigin(bool Value);
    double YOrigin() const { return FYOrigin; }
    void SetYOrigin(double Value);
    TMultiBar MultiBar() const { return FMultiBar; }
    void SetMultiBar(TMultiBar Value) { FMultiBar = Value; }
    // Bars of one stack group stack, different groups stand side by side; 0 = none.
    int StackGroup() const { return FStackGroup; }
    void SetStackGroup(int Value) { FStackGroup = Value; }

private:
    void UpdateWidth();
    void UpdateBase();

    bool FAutoBarSize = true;
    bool FUseYOrigin = false;
    double FYOrigin = 0;
    TMultiBar FMultiBar = mbNone;
    int FStackGroup = 0;
    int FColumns = 1;
};

// Lines, fast lines, filled areas (down to the axis) and points. The points are kept here; the
// graph underneath gets all of them while they are few, and for a long series only the level of
// a min/max pyramid that gives about two points per pixel column of the visible range.
class TGraphSeries : public QCPGraph, public TChartSeries {
    Q_OBJECT
public:
    TGraphSeries(QCPAxis* KeyAxis, QCPAxis* ValueAxis, TChartSeriesKind Kind);
    ~TGraphSeries() override;

    QCPAbstractPlottable* Plottable() override { return this; }
    const QCPAbstractPlottable* Plottable() const override { return this; }
    TChartSeriesKind Kind() const override { return FKind; }
    QColor Color() const override { return FColor; }
    void SetColor(const QColor& Value) override;
    int LineWidth() const override { return FLineWidth; }
    void SetLineWidth(int Value) override;

    void Clear() override;
    void AddXY(double X, double Y) override;
    void SetPoints(const QVector<double>& X, const QVector<double>& Y) override;
    int Count() const override { return static_cast<int>(FX.size()); }
    double XValue(int index) const override { return FX[index]; }
    double YValue(int index) const override { return FY[index]; }
    // Replaces the y value of point `index` (a continuous scan repainting its last pass).
    void SetYValue(int index, double Y);

    // A line drawn as stairs, each step centred on its point.
    bool Stairs() const { return FStairs; }
    void SetStairs(bool Value);
    bool Bounds(double& MinX, double& MaxX, double& MinY, double& MaxY, double& MinPositiveY) const override;
    // A fast line from the pool does not draw every point.
    bool DrawAllPoints() const { return FDrawAllPoints; }
    void SetDrawAllPoints(bool Value) { FDrawAllPoints = Value; }

    // Hands the graph the points worth drawing in the axis' visible range at `Pixels` columns;
    // the chart calls it before every drawing.
    void PrepareView(int Pixels);
    // The number of points the graph was last handed.
    int ViewCount() const;
    // Bytes held for the points (the copy, the pyramid and the handed view).
    qint64 MemoryBytes() const;

protected:
    void drawFill(QCPPainter* painter, QVector<QPointF>* lines) const override;

private:
    void ApplyStyle();
    void InvalidateView();
    void Extend(double X, double Y) const;

    // The bounds, kept up to date while points are appended and found again after other changes.
    mutable bool FBoundsValid = false;
    mutable double FMinX = 0, FMaxX = 0, FMinY = 0, FMaxY = 0, FMinPositiveY = 0;

    TChartSeriesKind FKind;
    QColor FColor;
    int FLineWidth = 1;
    bool FStairs = false;
    bool FDrawAllPoints = true;
    std::vector<double> FX;
    std::vector<double> FY;
    bool FSorted = true;
    std::unique_ptr<TMinMaxPyramid> FPyramid;
    // What the graph holds now: every point, or the pyramid view of a range.
    bool FViewAll = true;
    QCPRange FViewRange;
    int FViewPixels = 0;
};
