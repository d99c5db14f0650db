// The chart every window draws into: a QCustomPlot with a pool of series looked up by tag, series
// factories with a palette that avoids the background colour, a redraw throttle that folds rapid
// readings into one drawing per 100 ms, recovery from drawing failures, a current axis that can
// span 1e-16 A to 1e-3 A on a logarithmic scale, a time axis and a marker line.
#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <qcustomplot.h>

#include "chart/ChartSeries.h"

// A chart's monotonic clock in milliseconds: the throttle's unless a chart is given another.
qint64 ChartClockMs();

class TTamberlyChart;

// Watches one series of a chart. While it holds the series, the chart's pool does not hand that
// series out. When the chart destroys the series, Series() becomes nullptr and SeriesRemoved runs.
class TSeriesObserver : public QObject {
    Q_OBJECT
public:
    explicit TSeriesObserver(QObject* Parent = nullptr);
    ~TSeriesObserver() override;

    QCPAbstractPlottable* Series() const { return FSeries; }
    // Releases the series held before (leaving its chart's SeriesObservers) and watches Value
    // (joining its chart's SeriesObservers); nullptr watches nothing.
    void SetSeries(QCPAbstractPlottable* Value);

protected:
    // Runs after the watched series was destroyed.
    virtual void SeriesRemoved() {}

private:
    void Destroyed();

    QCPAbstractPlottable* FSeries = nullptr;
    QPointer<TTamberlyChart> FChart;
    QMetaObject::Connection FConnection;
};

// The observers that currently hold a series of one chart; does not own them.
class TSeriesObservers {
public:
    void Add(TSeriesObserver* Observer);
    void Remove(TSeriesObserver* Observer);
    int Count() const { return static_cast<int>(FItems.size()); }
    TSeriesObserver* Items(int index) const { return FItems[index]; }
    bool ContainsSeries(const QCPAbstractPlottable* Series) const;

private:
    QList<TSeriesObserver*> FItems;
};

// An axis that shows readings in some units; kept for unit axes.
struct TUnitAxis {
    QString UserInput;
    int Units = 0;
    QCPAxis* Axis = nullptr;
};

class TTamberlyChart : public QCustomPlot {
    Q_OBJECT
public:
    // The series tags of the drawing of studies and peak lists.
    static constexpr int kTagBars = 257;
    static constexpr int kTagAnalogue = 260;
    static constexpr int kTagTime = 768;
    static constexpr int kTagPoints = 1024;

    explicit TTamberlyChart(QWidget* Parent = nullptr);
    ~TTamberlyChart() override;

    // Reserved; nothing changes it.
    qint32 FUpdateCount = 0;
    // The left axis' label filter: stop at label values below 1e-15 ...
    bool IgnoreNegativeYAxisLabels = true;
    // ... and show label values of magnitude below 1e-15 as 0.
    bool RoundZeroYAxisLabel = true;
    bool SSActive = false;
    // A deferred redraw is pending.
    bool TimeEventSet = false;
    // Series the pool skips; nothing in the program adds to it.
    QList<QPointer<QCPAbstractPlottable>> AcquiredSeries;
    bool PreserveOneSeries = true;
    bool PreserveOneSeriesPerTag = true;
    // The last drawing succeeded.
    bool PaintOK = true;
    // Drawings closer together than 100 ms are deferred.
    bool LimitRedraw = true;
    // The throttle's monotonic clock in milliseconds; tests set their own so that the timing
    // of a loaded machine cannot change what they see.
    std::function<qint64()> Clock = ChartClockMs;
    QList<TUnitAxis> UnitAxes;
    TSeriesObservers SeriesObservers;
    // The user chose the visible range (wheel zoom or drag): automatic axes keep it until the
    // drawing recovery or ResetZoom gives them back.
    bool UserZoomed = false;
    // Series drawn in their order, the later over the earlier.
    bool ApplyZOrder = false;
    // Double-clicking opens the chart editor (after EditRequested is emitted).
    bool EditOnDoubleClick = true;

    double MinimumPieSizeForMarks() const { return FMinimumPieSizeForMarks; }
    void SetMinimumPieSizeForMarks(double Value);
    // Milliseconds of a monotonic clock at the last drawing; -1 before the first.
    qint64 LastPaint() const { return FLastPaint; }

    // ---- the series pool ----
    int SeriesCount() const;
    TChartSeries* Series(int index) const;
    // The first series with `tag` (any for 0); with AvailableOnly, series held by an observer
    // or listed in AcquiredSeries are skipped. nullptr if none.
    TChartSeries* GetTagSeries(int tag, bool AvailableOnly) const;
    // A free series with `tag`; else a cleared, recoloured clone of a held one; else nullptr.
    // The series returned is active. Title is not used.
    TChartSeries* GetAvailableSeries(int tag, const QString& Title = QString());

    // ---- factories: the series is owned by the chart and named with NextSeriesName ----
    TBarSeries* CreateBarSeries(const QString& Title);
    TGraphSeries* CreateLineSeries(const QString& Title);
    TGraphSeries* CreateFastLineSeries(const QString& Title);
    TGraphSeries* CreateAreaSeries(const QString& Title);
    TGraphSeries* CreatePointSeries(const QString& Title);
    // A new series of the same kind and settings as Source, with its points.
    TChartSeries* CloneSeries(TChartSeries* Source);
    void RemoveSeries(TChartSeries* Series);
    void RemoveAllSeries();
    // "kzSeries" and the next value of a process-wide counter, passing over names that a
    // component of this chart already has.
    QString NextSeriesName();

    // The first palette colour no series has that lies 100 or more from the background, else a
    // random colour; the series takes it.
    void PickSeriesColor(TChartSeries* Series);
    TChartSeries* SeriesWithColor(const QColor& Color) const;

    // ---- chart ----
    QColor Color() const { return FColor; }
    void SetColor(const QColor& Value);
    QString Title() const;
    void SetTitle(const QString& Value);
    bool LegendVisible() const;
    void SetLegendVisible(bool Value);

    // ---- axes ----
    QCPAxis* LeftAxis() const { return yAxis; }
    QCPAxis* BottomAxis() const { return xAxis; }
    // An automatic axis spans the data of the visible series before every drawing.
    bool AxisAutomatic(const QCPAxis* Axis) const;
    void SetAxisAutomatic(QCPAxis* Axis, bool Value);
    // A fixed range; switches the axis' automatic off. Minimum above Maximum, or a range that a
    // logarithmic axis cannot show, raises EChartAxisError.
    void SetAxisMinMax(QCPAxis* Axis, double Minimum, double Maximum);
    bool LeftAxisLogarithmic() const;
    void SetLeftAxisLogarithmic(bool Value);
    // The labels '#.0 "x10" E+0' on the left axis.
    bool LeftAxisExponentLabels() const;
    void SetLeftAxisExponentLabels(bool Value);
    // A date-time bottom axis labelled "hh:mm:ss" (Format: a Qt date-time format).
    bool BottomAxisDateTime() const { return FBottomDateTime; }
    void SetBottomAxisDateTime(bool Value, const QString& Format = QStringLiteral("hh:mm:ss"));
    // The next-axis-label filter; returns whether the label is stopped. Only the left axis is
    // filtered.
    bool FilterAxisLabel(const QCPAxis* Axis, double& Value) const;
    // Back to the automatic ranges after a zoom of the user's.
    void ResetZoom();

    // ---- the marker line: a red dashed vertical line at an x value ----
    bool MarkerVisible() const;
    void SetMarkerVisible(bool Value);
    double MarkerPosition() const;
    void SetMarkerPosition(double X);

    // ---- drawing ----
    // Draws now, or defers: at most one drawing per 100 ms with LimitRedraw, the skipped ones
    // folded into one redraw shortly after. A failing drawing is retried with automatic axes,
    // then kept as "error.tee" in the data folder and reported with a question.
    void InternalDraw();
    void Redraw() { InternalDraw(); }
    // Automatic ranges, tickers and the points of long series, as a drawing needs them.
    void PrepareDraw();
    // The chart at its on-screen size.
    QImage RenderToImage();
    // PNG or BMP by the file's extension (PNG for any other). Raises Exception when the file
    // cannot be written.
    void SaveToImage(const QString& FileName);

    // The live charts of the process.
    static const QList<TTamberlyChart*>& LiveCharts();

signals:
    // Double-click on the chart: the windows open the chart editor.
    void EditRequested();

protected:
    // The drawing itself: prepares and replots. A test chart overrides it to fail.
    virtual void DrawChart();
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    friend class TChartFileReader;
    template <class T>
    T* AddSeries(T* Series, const QString& Title);
    void ScheduleRedraw(qint64 Delay);
    void DeferredRedraw();
    void DrawWithRecovery();
    void ApplyAutomaticRange(QCPAxis* Axis);
    void UpdateBottomTicker();
    void InstallLeftTicker();
    void ArrangeBars();

    double FMinimumPieSizeForMarks = 0.1;
    qint64 FLastPaint = -1;
    qint64 FRedrawScheduledAt = 0;
    QColor FColor = Qt::white;
    QCPTextElement* FTitle = nullptr;
    QCPItemStraightLine* FMarker = nullptr;
    // The columns that side-by-side and stacked bars stand in; made when first needed.
    QCPBarsGroup* FBarsGroup = nullptr;
    bool FLeftAutomatic = true;
    bool FBottomAutomatic = true;
    bool FLeftExponentLabels = false;
    bool FBottomDateTime = false;
    QString FBottomDateTimeFormat = QStringLiteral("hh:mm:ss");
    bool FBottomTextTicker = false;
};
