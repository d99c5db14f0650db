// The leak scan: one mass followed against time by a streaming scan of that mass alone, until
// the head reports it finished or the user stops it.
#pragma once

#include "app/acquisition/ScanAcquisition.h"

class TLeakAcquisition : public TScanAcquisition {
public:
    explicit TLeakAcquisition(TCustomVEXOConnector& Connector);

    int Mass = 44;

    TScannedData* Scan() const { return FScan; }
    double MaxReading = 0;
    double MinReading = 0;

    // Prepares the connector (with auto-settle), empties the chart and the scan and starts.
    void Start() override;
    // Drops the scan (AbortAll) and stops it in the engine.
    void Stop() override;
    void NewReading(double Intensity, double Mass, int Index) override;
    void ScanFinished() override;
    TCommandKind ReadingKind() const override { return ckASCAN; }

private:
    TScannedData* FScan;
};
