// The trend scan: a few masses read again and again against time. A round queues one
// auto-centred reading per mass; the next round waits for the interval and for the connector's
// queue to be empty, so a slow instrument never gets rounds on top of each other.
#pragma once

#include <array>

#include <QTimer>

#include "app/acquisition/ScanAcquisition.h"

class TTrendAcquisition : public TScanAcquisition {
public:
    explicit TTrendAcquisition(TCustomVEXOConnector& Connector);

    // The window's grid has this many rows; Masses has room for more.
    static constexpr int GridRows = 5;
    static constexpr int MaxMasses = 10;
    // How often the next round is considered.
    static constexpr int TimerMilliseconds = 50;

    // The texts of the mass grid's rows, in the local number format; rows that are no number
    // are skipped.
    QStringList MassRows{"18", "28", "32"};
    // Seconds from the start of one round to the start of the next.
    int Interval = 5;

    // The masses of the running acquisition and their count.
    std::array<double, MaxMasses> Masses{};
    int MassCount = 0;
    bool Running = false;
    double MaxReading = -2147483647;
    double MinReading = 2147483647;
    TDateTime LastAcquisitionTime = 0;

    // "Mass 18" for a mass within 0.01 above a whole number, otherwise "Mass 28.50" (local
    // format).
    static QString MassTitle(double Mass);

    // Prepares the connector (with auto-settle), then starts the acquisition.
    void Start() override;
    // Drops the readings still queued (AbortAll); no further round starts.
    void Stop() override;
    void NewReading(double Intensity, double Mass, int Index) override;
    TCommandKind ReadingKind() const override { return ckReadElectrometer; }

    // One tick of the window's timer; public so a test can tick without waiting.
    void TimerTick();
    // Queues one reading per mass.
    void AcquireAll();
    // The left axis becomes manual with a margin of a fifth of the span, once readings differ.
    void UpdateAxisMargins();

private:
    void AcquisitionStart();

    QTimer FTimer;
};
