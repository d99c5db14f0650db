/*
 * Follows the intensity of several masses against time. Start prepares with auto-settle and calls
 * AcquisitionStart. That rebuilds the study with one scan for each parsable mass row, sends the
 * trace titles, prepares again without settling and requests one read per mass. The constructor's
 * timer starts the next round once the connector's queue is empty and Interval seconds have
 * passed. Each reading is appended with its time to the scan matching its index, and the value
 * axis widens when a reading leaves the range seen so far.
 */
#include "app/acquisition/TrendAcquisition.h"

#include <cfloat>
#include <cmath>

#include "client/vexoClientConnector.h"
#include "foundation/DateTime.h"
#include "foundation/NumberFormats.h"

TTrendAcquisition::TTrendAcquisition(TCustomVEXOConnector& Connector)
    : TScanAcquisition(Connector, skTrends) {
    FTimer.setInterval(TimerMilliseconds);
    FTimer.callOnTimeout([this] { TimerTick(); });
    FTimer.start();
}

QString TTrendAcquisition::MassTitle(double Mass) {
    // A fraction up to 0.01 gives a whole title: 44.005 gives "Mass 44", 44.5 gives "Mass 44.50".
    if (Mass - std::trunc(Mass) <= 0.01)
        return Format(QStringLiteral("Mass %d"), {static_cast<qint64>(std::nearbyint(Mass))}, LocalFormat());
    return Format(QStringLiteral("Mass %0.2f"), {Mass}, LocalFormat());
}

void TTrendAcquisition::Start() {
    RunPrepare(true);
    SetAcquiring(true);
    AcquisitionStart();
}

void TTrendAcquisition::AcquisitionStart() {
    MassCount = 0;
    ClearPoints();
    // Inverted extremes make the first reading set both.
    MaxReading = -DBL_MAX;
    MinReading = DBL_MAX;
    Running = true;
    TStudy& study = Study();
    study.Clear();
    // Clearing forgets the kind; the trend's scans hold times, and the study file must say so.
    study.SetKind(skTrends);
    QStringList titles;
    for (const QString& row : MassRows) {
        double mass = 0;
        // Rows past MaxMasses, or rows that are not numbers, are skipped without taking an index,
        // so each read's index equals its scan's position in the study.
        if (MassCount >= MaxMasses || !TryStrToFloat(row, mass, LocalFormat()))
            continue;
        Masses[static_cast<size_t>(MassCount)] = mass;
        const QString title = MassTitle(mass);
        study.AddScan()->SetTitle(title);
        titles << title;
        ++MassCount;
    }
    Notify([&titles](TAcquisitionObserver& o) { o.TracesChanged(titles); });
    RunPrepare(false);
    AcquireAll();
}

void TTrendAcquisition::AcquireAll() {
    // Taken when the round is requested, so the interval counts from the request.
    LastAcquisitionTime = CurrentTime();
    for (int i = 0; i < MassCount; ++i)
        Connector().ReadAMP(Masses[static_cast<size_t>(i)], true, i);
}

void TTrendAcquisition::TimerTick() {
    // The round starts only once all earlier commands are done; TDateTime differences are in days,
    // so an Interval of 10 compares against 10 / 86400.
    if (Running && Connector().Commands->Count() == 0 &&
        CurrentTime() - LastAcquisitionTime > Interval / SecsPerDay)
        AcquireAll();
}

void TTrendAcquisition::Stop() {
    // Aborted before Running is cleared; readings that still arrive are dropped by NewReading's
    // check.
    Connector().AbortAll();
    Running = false;
    SetAcquiring(false);
}

void TTrendAcquisition::NewReading(double Intensity, double, int Index) {
    // A reading of a round dropped by Stop, or of masses read before a restart, is not ours.
    if (!Running || Index < 0 || Index >= MassCount)
        return;
    const TDateTime now = CurrentTime();
    TScannedData* scan = Study().GetItem(Index);
    // The count before Add is the new point's index.
    const int point = scan->Count();
    scan->Add(now, Intensity);
    Notify([Index, point, now, Intensity](TAcquisitionObserver& o) {
        o.PointAdded(Index, point, now, Intensity);
    });
    // The reply for the last mass index marks the round as complete.
    if (Index == MassCount - 1)
        Notify([](TAcquisitionObserver& o) { o.PassFinished(); });
    // On the first reading both extremes take its value; UpdateAxisMargins then returns, since
    // there is no range yet.
    if (Intensity > MaxReading || Intensity < MinReading) {
        MaxReading = std::max(MaxReading, Intensity);
        MinReading = std::min(MinReading, Intensity);
        UpdateAxisMargins();
    }
}

void TTrendAcquisition::UpdateAxisMargins() {
    if (MinReading >= MaxReading)
        return;
    // A fifth of the range on each side: readings from 1 to 3 give an axis from 0.6 to 3.4.
    const double margin = 0.2 * (MaxReading - MinReading);
    const double minimum = MinReading - margin;
    const double maximum = MaxReading + margin;
    Notify([minimum, maximum](TAcquisitionObserver& o) { o.ValueAxisRange(minimum, maximum); });
}
