/*
 * Queues one auto-centred ReadAMP per whole mass and matches each reading to the next mass in
 * order, since the reply's own mass and index are not used. The reading at EndMass ends the pass,
 * reports it, and either queues another pass or stops. Readings arriving while not acquiring are
 * ignored.
 */
#include "app/acquisition/HistogramAcquisition.h"

#include "client/vexoClientConnector.h"
#include "client/vexoClientInstrument.h"

THistogramAcquisition::THistogramAcquisition(TCustomVEXOConnector& Connector)
    : TScanAcquisition(Connector, skHistogram)
    , FScan(Study().AddScan()) {}

void THistogramAcquisition::Start() {
    // No reading would ever end such a pass, and a continuous one would queue itself forever.
    if (EndMass < StartMass)
        return;
    RunPrepare(true);
    SetAcquiring(true);
    ClearPoints();
    QueuePass();
}

void THistogramAcquisition::QueuePass() {
    // Example: StartMass 10 and EndMass 50 queue 41 readings, one for each mass from 10 to 50.
    for (int mass = StartMass; mass <= EndMass; ++mass)
        Connector().ReadAMP(mass, true, 0);
    FCurrentMass = StartMass;
    FCurrentIndex = 0;
}

void THistogramAcquisition::Stop() {
    Connector().AbortAll();
    SetAcquiring(false);
}

void THistogramAcquisition::NewReading(double Intensity, double, int) {
    if (!Acquiring())
        return;
    if (FCurrentIndex == 0) {
        // The mass axis reaches half a mass beyond the last bar.
        const double maximum = EndMass + 0.5;
        Notify([maximum](TAcquisitionObserver& o) { o.MassAxisMaximum(maximum); });
        FCurrentMass = StartMass;
        FScan->Clear();
    }
    // The value axis floor is set once per pass, on its second reading, from the instrument's
    // noise floor; with no instrument it is left as it was.
    if (FCurrentIndex == 1 && Connector().Instrument() != nullptr) {
        const double floor = Connector().Instrument()->NoiseFloorValue();
        Notify([floor](TAcquisitionObserver& o) { o.LowerValueAxisMinimum(floor); });
    }
    const double mass = FCurrentMass;
    const int index = FCurrentIndex;
    ShowPassPoint(index, mass, Intensity);
    FScan->Add(mass, Intensity);
    // At the end mass the counters are not advanced; a new pass resets them, so its first reading
    // clears the scan.
    if (FCurrentMass >= EndMass) {
        Notify([](TAcquisitionObserver& o) { o.PassFinished(); });
        if (Continuous)
            QueuePass();
        else
            SetAcquiring(false);
        return;
    }
    ++FCurrentMass;
    ++FCurrentIndex;
}
