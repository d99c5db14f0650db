// What the four scan windows share: the chart right of a column of controls (chart options, the
// gain sliders, Start/Stop, Save as.../Print), the registration as the main connector's scan
// window while open, the recovery copy while acquiring, and the drawing of what the headless
// acquisition reports. Each window adds its acquisition options and its series.
#pragma once

#include <memory>

#include <QDialog>

#include "app/acquisition/Recovery.h"
#include "app/acquisition/ScanAcquisition.h"
#include "app/core/ReplyRouting.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;
class TScannedData;
class TTamberlyChart;
class TformMain;

// How one window differs in the common part.
struct TScanFormLook {
    QString Caption;
    int MinimumHeight = 650;
    // "Filled Area" in the chart options, and whether it starts checked.
    bool FilledArea = false;
    bool FilledAreaChecked = false;
    // "Adjust" in the control group.
    bool Adjust = false;
    // The trend names its masses in a legend.
    bool Legend = false;
    // A time axis titled "Time" instead of the mass axis.
    bool TimeAxis = false;
};

class TformScan : public QDialog, public TScanReadingSink, public TAcquisitionObserver {
    Q_OBJECT

public:
    static constexpr int ControlColumnWidth = 171;
    static constexpr int MinimumWidth = 650;
    // The mass axis shows 0 to this until the first reading of a pass fixes it.
    static constexpr double InitialMassAxisMaximum = 24;

    ~TformScan() override;

    TformMain& Main() const { return FMain; }
    TTamberlyChart* Chart() const { return FChart; }
    TScanAcquisition& Acquisition() const { return *FAcquisition; }
    TStudy& Study() const { return FAcquisition->Study(); }
    // The copy of the study kept while acquiring; nil before the first start.
    TRecoveryCopy* Recovery() const { return FRecovery.get(); }
    QWidget* ControlColumn() const { return FColumn; }
    // The chart shows its gradient background (off while printing).
    bool GradientShown() const { return FGradient; }
    // The scan the alignment uses and "Save as..." names after the chart; nil in the trend.
    virtual TScannedData* Scan() const { return nullptr; }

    // The buttons of the control group.
    void Start();
    void Stop();
    void SaveAs();
    void Print();

    // ---- the main window's reply routing ----
    TScanWindowKind Kind() const override { return FKind; }
    void NewReading(double Value) override;
    void NewReading(double Value, double Mass, int Index) override;
    void ScanFinished() override;

    // ---- what the acquisition reports ----
    void MarkerMoved(double X) override;
    void MassAxisMaximum(double Maximum) override;
    void LowerValueAxisMinimum(double Value) override;
    void ValueAxisRange(double Minimum, double Maximum) override;
    void AcquiringChanged(bool Acquiring) override;

protected:
    TformScan(TformMain& Main, TScanWindowKind Kind, std::unique_ptr<TScanAcquisition> Acquisition,
              const TScanFormLook& Look);

    // Puts the window's acquisition options on top of the control column.
    void AddOptions(QWidget* Options);
    // Copies the options into the acquisition before a start.
    virtual void ReadOptions() {}
    // Which series show: the filled area or the plain line (analogue and leak).
    virtual void ApplySeriesVisibility() {}
    // The left end of the mass axis once a pass fixed its right end.
    virtual double MassAxisMinimum() const { return 0; }
    bool FilledAreaChecked() const;
    // Draws soon (the chart folds rapid redraws into one).
    void Redraw();
    // The chart's gradient background, switched off for printing.
    void SetGradient(bool On);

    void done(int Result) override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    QSlider* tbGain = nullptr;
    QSlider* tbSEM = nullptr;
    QLabel* labGain = nullptr;
    QLabel* labSEM = nullptr;
    QCheckBox* cbLogarithmic = nullptr;
    QCheckBox* cbFilledArea = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* btnStop = nullptr;
    QPushButton* btnAdjust = nullptr;

private:
    QGroupBox* BuildChartOptions(const TScanFormLook& Look);
    QGroupBox* BuildGain();
    QGroupBox* BuildControl(const TScanFormLook& Look);
    QGroupBox* BuildExport();
    void UpdateGainLabels();
    void SetLogarithmic(bool On);
    void Register();
    void Unregister();

    TformMain& FMain;
    TScanWindowKind FKind;
    std::unique_ptr<TScanAcquisition> FAcquisition;
    // Declared after the acquisition it watches, so it goes first.
    std::unique_ptr<TRecoveryCopy> FRecovery;
    TTamberlyChart* FChart = nullptr;
    QWidget* FColumn = nullptr;
    QVBoxLayout* FColumnLayout = nullptr;
    int FOptionsAdded = 0;
    bool FGradient = false;
};
