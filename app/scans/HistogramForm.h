// "Histogram scan": one auto-centred reading per whole mass, drawn as bars with a marker at
// the mass being read.
#pragma once

#include "app/acquisition/HistogramAcquisition.h"
#include "app/scans/ScanForm.h"

class QSpinBox;
class TBarSeries;

class TformHistogram : public TformScan {
    Q_OBJECT

public:
    explicit TformHistogram(TformMain& Main);

    THistogramAcquisition& Histogram() const { return static_cast<THistogramAcquisition&>(Acquisition()); }
    TScannedData* Scan() const override { return Histogram().Scan(); }
    TBarSeries* Bars() const { return FBars; }

    void PointsCleared() override;
    void PointAdded(int Trace, int Index, double X, double Y) override;
    void PointReplaced(int Trace, int Index, double Y) override;

protected:
    void ReadOptions() override;
    double MassAxisMinimum() const override;

private:
    void RangeChanged();

    QSpinBox* edStartMass = nullptr;
    QSpinBox* edEndMass = nullptr;
    QCheckBox* cbContinuous = nullptr;
    TBarSeries* FBars = nullptr;
};
