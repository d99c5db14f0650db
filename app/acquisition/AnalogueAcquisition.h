// The analogue scan: one streaming ASCAN over a mass range at a fine increment. Each reading is
// placed at the next mass; the previous point is smoothed once its right neighbour is known; a
// continuous pass starts again at once and writes over the points of the last one.
#pragma once

#include "app/acquisition/ScanAcquisition.h"

class TAnalogueAcquisition : public TScanAcquisition {
public:
    explicit TAnalogueAcquisition(TCustomVEXOConnector& Connector);

    // The window's "Increment" list, and its default.
    static const QStringList& Increments();
    static constexpr int DefaultIncrementIndex = 1;

    int StartMass = 10;
    int EndMass = 50;
    // The increment as the list shows it, read in the transport format.
    double Increment = 0.1;
    bool Continuous = false;

    TScannedData* Scan() const { return FScan; }
    double CurrentMass() const { return FCurrentMass; }
    int CurrentIndex() const { return FCurrentIndex; }

    // Prepares the connector (without auto-settle), empties the chart and starts a pass.
    void Start() override;
    // Drops the scan (AbortAll) and stops it in the engine.
    void Stop() override;
    void NewReading(double Intensity, double Mass, int Index) override;
    void ScanFinished() override;
    TCommandKind ReadingKind() const override { return ckASCAN; }

    // The start mass, end mass or increment changed: the chart's points are gone.
    void ClearPoints();

private:
    void StartPass();

    TScannedData* FScan;
    double FCurrentMass = 0;
    int FCurrentIndex = 0;
    // How many points the chart holds; a pass writes over these before it appends.
    int FShownPoints = 0;
};
