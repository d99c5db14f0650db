// "Trend scan": a few masses read again and again, one line a mass against the time of day,
// named in the legend.
#pragma once

#include "app/acquisition/TrendAcquisition.h"
#include "app/scans/ScanForm.h"

class QSpinBox;
class QTableWidget;

class TformTrend : public TformScan {
    Q_OBJECT

public:
    explicit TformTrend(TformMain& Main);

    TTrendAcquisition& Trend() const { return static_cast<TTrendAcquisition&>(Acquisition()); }
    QTableWidget* MassGrid() const { return sgMasses; }
    // The left axis from the readings so far.
    void UpdateAxisMargins() { Trend().UpdateAxisMargins(); }

    void PointsCleared() override;
    void TracesChanged(const QStringList& Titles) override;
    void PointAdded(int Trace, int Index, double X, double Y) override;

protected:
    void ReadOptions() override;

private:
    QTableWidget* sgMasses = nullptr;
    QSpinBox* edInterval = nullptr;
};
