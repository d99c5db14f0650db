/*
 * Records each leak-scan reading against the current time, appends it to the chart, and widens the
 * value axis whenever a reading sets a new extreme. ScanFinished reports the end and stops;
 * readings and ends arriving while not acquiring are ignored.
 */
#include "app/acquisition/LeakAcquisition.h"

#include <algorithm>
#include <cfloat>

#include "client/vexoClientConnector.h"

TLeakAcquisition::TLeakAcquisition(TCustomVEXOConnector& Connector)
    : TScanAcquisition(Connector, skTrends)
    , FScan(Study().AddScan()) {}

void TLeakAcquisition::Start() {
    SetAcquiring(true);
    RunPrepare(true);
    Notify([](TAcquisitionObserver& o) { o.PointsCleared(); });
    FScan->Clear();
    // The extreme values start inverted so the first reading becomes both the maximum and the
    // minimum.
    MaxReading = -DBL_MAX;
    MinReading = DBL_MAX;
    Connector().StartLeakScan(Mass);
}

void TLeakAcquisition::Stop() {
    Connector().AbortAll();
    Connector().StopASCAN();
    SetAcquiring(false);
}

void TLeakAcquisition::NewReading(double Intensity, double, int) {
    if (!Acquiring())
        return;
    const TDateTime now = CurrentTime();
    // The new point's index is the count before the reading is added.
    const int point = FScan->Count();
    FScan->Add(now, Intensity);
    Notify([point, now, Intensity](TAcquisitionObserver& o) { o.PointAdded(0, point, now, Intensity); });
    if (Intensity > MaxReading || Intensity < MinReading) {
        MaxReading = std::max(MaxReading, Intensity);
        MinReading = std::min(MinReading, Intensity);
        // With one reading, or only equal ones, minimum equals maximum and no range is sent.
        // Example: readings 2 then 7 give a margin of 2 and an axis from 0 to 9.
        if (MinReading < MaxReading) {
            const double margin = 0.4 * (MaxReading - MinReading);
            const double minimum = MinReading - margin;
            const double maximum = MaxReading + margin;
            Notify([minimum, maximum](TAcquisitionObserver& o) { o.ValueAxisRange(minimum, maximum); });
        }
    }
}

void TLeakAcquisition::ScanFinished() {
    if (!Acquiring())
        return;
    Notify([](TAcquisitionObserver& o) { o.PassFinished(); });
    SetAcquiring(false);
}
