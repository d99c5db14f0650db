// "Analogue scan": the ion current over a mass range at a fine increment, drawn as a grey
// filled area of the smoothed readings over a line of the readings as they came, with a marker
// at the mass being read. "Adjust" hands the scan to the alignment window.
#pragma once

#include "app/acquisition/AnalogueAcquisition.h"
#include "app/scans/ScanForm.h"

class QComboBox;
class QSpinBox;
class TGraphSeries;

class TformAnalogue : public TformScan {
    Q_OBJECT

public:
    explicit TformAnalogue(TformMain& Main);

    TAnalogueAcquisition& Analogue() const { return static_cast<TAnalogueAcquisition&>(Acquisition()); }
    TScannedData* Scan() const override { return Analogue().Scan(); }
    // The increment chosen in the list.
    double Increment() const;
    TGraphSeries* AreaSeries() const { return FArea; }
    TGraphSeries* LineSeries() const { return FLine; }

    void Adjust();

    void PointsCleared() override;
    void PointAdded(int Trace, int Index, double X, double Y) override;
    void PointReplaced(int Trace, int Index, double Y) override;
    void PointSmoothed(int Trace, int Index, double Y) override;

protected:
    void ReadOptions() override;
    void ApplySeriesVisibility() override;
    double MassAxisMinimum() const override;

private:
    void RangeChanged();

    QSpinBox* edStartMass = nullptr;
    QSpinBox* edEndMass = nullptr;
    QComboBox* cbIncrement = nullptr;
    QCheckBox* cbContinuous = nullptr;
    TGraphSeries* FArea = nullptr;
    TGraphSeries* FLine = nullptr;
};
