// The histogram scan: one electrometer reading per whole mass, each queued as its own command
// (auto-centred). The reading of the end mass completes a pass; a continuous pass queues the
// next one at once and writes over the bars of the last one.
#pragma once

#include "app/acquisition/ScanAcquisition.h"

class THistogramAcquisition : public TScanAcquisition {
public:
    explicit THistogramAcquisition(TCustomVEXOConnector& Connector);

    int StartMass = 10;
    int EndMass = 50;
    bool Continuous = false;

    TScannedData* Scan() const { return FScan; }
    int CurrentMass() const { return FCurrentMass; }
    int CurrentIndex() const { return FCurrentIndex; }

    // Prepares the connector (with auto-settle), empties the chart and queues a pass. A range
    // whose end lies below its start has no mass to read: nothing starts.
    void Start() override;
    // Drops the readings still queued (AbortAll).
    void Stop() override;
    void NewReading(double Intensity, double Mass, int Index) override;
    TCommandKind ReadingKind() const override { return ckReadElectrometer; }

    // The start or end mass changed: the bars are gone.
    void ClearPoints();

private:
    void QueuePass();

    TScannedData* FScan;
    int FCurrentMass = 0;
    int FCurrentIndex = 0;
    int FShownPoints = 0;
};
