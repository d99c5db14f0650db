/*
 * Turns the readings of one streaming ASCAN into scan points and observer notifications. Start
 * marks the acquisition running, prepares the connector, clears the chart and starts a pass; each
 * NewReading places its reading at the next mass step, replaces or appends the chart point and
 * smooths the point before it; ScanFinished reports the pass and either starts another or stops.
 * Readings and pass ends that arrive while not acquiring are ignored.
 */
#include "app/acquisition/AnalogueAcquisition.h"

#include "client/vexoClientConnector.h"

TAnalogueAcquisition::TAnalogueAcquisition(TCustomVEXOConnector& Connector)
    : TScanAcquisition(Connector, skAnalogue)
    , FScan(Study().AddScan()) {}

const QStringList& TAnalogueAcquisition::Increments() {
    static const QStringList increments{"0.2", "0.1", "0.05", "0.02", "0.01"};
    return increments;
}

void TAnalogueAcquisition::Start() {
    SetAcquiring(true);
    RunPrepare(false);
    ClearPoints();
    StartPass();
}

void TAnalogueAcquisition::StartPass() {
    Connector().StartASCAN(StartMass, EndMass, Increment, 0);
    // The index reset makes the next reading empty the scan and begin the pass at StartMass.
    FCurrentMass = StartMass;
    FCurrentIndex = 0;
}

void TAnalogueAcquisition::Stop() {
    Connector().AbortAll();
    Connector().StopASCAN();
    SetAcquiring(false);
}

void TAnalogueAcquisition::ClearPoints() {
    FShownPoints = 0;
    Notify([](TAcquisitionObserver& o) { o.PointsCleared(); });
}

void TAnalogueAcquisition::NewReading(double Intensity, double, int) {
    if (!Acquiring())
        return;
    // The first reading of each pass empties the scan, so a continuous pass rebuilds it while the
    // chart's points are replaced, not added again.
    if (FCurrentIndex == 0) {
        FScan->Clear();
        const double maximum = EndMass;
        Notify([maximum](TAcquisitionObserver& o) { o.MassAxisMaximum(maximum); });
        FCurrentMass = StartMass;
    }
    const double mass = FCurrentMass;
    const int index = FCurrentIndex;
    Notify([mass](TAcquisitionObserver& o) { o.MarkerMoved(mass); });
    // Example: after a 200-point pass, reading index 5 of the next pass replaces chart point 5
    // instead of adding one.
    if (index < FShownPoints) {
        Notify([index, Intensity](TAcquisitionObserver& o) { o.PointReplaced(0, index, Intensity); });
    } else {
        FShownPoints = index + 1;
        Notify(
            [index, mass, Intensity](TAcquisitionObserver& o) { o.PointAdded(0, index, mass, Intensity); });
    }
    FScan->Add(mass, Intensity);
    // The mass grows by repeated addition: with StartMass 10 and Increment 0.2, index 3 sits at
    // about 10.6.
    FCurrentMass += Increment;
    // The point before this one now has both neighbours; its left one is already smoothed.
    // The scan's index follows the reading's only while the pass began with an empty scan.
    if (index > 2 && FScan->Count() == index + 1) {
        const int k = index - 1;
        TPeak* point = FScan->GetItem(k);
        const double smoothed = (2 * point->Intensity() + FScan->GetItem(k - 1)->Intensity() +
                                 FScan->GetItem(k + 1)->Intensity()) /
                                4;
        point->SetIntensity(smoothed);
        Notify([k, smoothed](TAcquisitionObserver& o) { o.PointSmoothed(0, k, smoothed); });
    }
    ++FCurrentIndex;
}

void TAnalogueAcquisition::ScanFinished() {
    if (!Acquiring())
        return;
    Notify([](TAcquisitionObserver& o) { o.PassFinished(); });
    // A new pass resets the index, so its first reading clears the scan as above.
    if (Continuous)
        StartPass();
    else
        SetAcquiring(false);
}
