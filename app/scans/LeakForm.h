// "Leak scan": one mass followed against the time of day, as a filled area or a line.
#pragma once

#include "app/acquisition/LeakAcquisition.h"
#include "app/scans/ScanForm.h"

class QSpinBox;
class TGraphSeries;

class TformLeak : public TformScan {
    Q_OBJECT

public:
    explicit TformLeak(TformMain& Main);

    TLeakAcquisition& Leak() const { return static_cast<TLeakAcquisition&>(Acquisition()); }
    TScannedData* Scan() const override { return Leak().Scan(); }
    TGraphSeries* AreaSeries() const { return FArea; }
    TGraphSeries* LineSeries() const { return FLine; }

    void PointsCleared() override;
    void PointAdded(int Trace, int Index, double X, double Y) override;

protected:
    void ReadOptions() override;
    void ApplySeriesVisibility() override;

private:
    QSpinBox* edMass = nullptr;
    TGraphSeries* FArea = nullptr;
    TGraphSeries* FLine = nullptr;
};
