// The acquisition of one scan window without its widgets: it starts the instrument through the
// connector, takes the readings the connector's reply routing hands it, fills the window's study
// and tells its observers what the chart should show. The windows add the controls and the
// chart; sorell-cli drives the same classes from the command line.
#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "client/vexoClientCommand.h"
#include "data/Studies.h"
#include "foundation/DateTime.h"

class TCustomVEXOConnector;

// What a chart (or anything else) follows of an acquisition. A trace is one scan of the study
// (the trend has one per mass); x is a mass, or a date-time for the trend and the leak scan.
class TAcquisitionObserver {
public:
    virtual ~TAcquisitionObserver() = default;

    // Every point shown so far is gone (a start, a changed mass range or increment).
    virtual void PointsCleared() {}
    // The trend's traces were set up, one title a mass, in order.
    virtual void TracesChanged(const QStringList& /*Titles*/) {}
    // A reading as it came, appended as point `Index` of the trace.
    virtual void PointAdded(int /*Trace*/, int /*Index*/, double /*X*/, double /*Y*/) {}
    // A continuous pass reached a point the chart already holds: only its value changes.
    virtual void PointReplaced(int /*Trace*/, int /*Index*/, double /*Y*/) {}
    // The analogue scan smoothed point `Index` once its right neighbour came; the filled area
    // shows the smoothed value, the line keeps the reading as it came.
    virtual void PointSmoothed(int /*Trace*/, int /*Index*/, double /*Y*/) {}
    // The marker line moves to the mass of the reading just taken.
    virtual void MarkerMoved(double /*X*/) {}
    // The first reading of a pass fixes the mass axis maximum.
    virtual void MassAxisMaximum(double /*Maximum*/) {}
    // The left axis minimum comes down to this value when it is above it (the noise floor).
    virtual void LowerValueAxisMinimum(double /*Value*/) {}
    // The left axis becomes manual with these limits.
    virtual void ValueAxisRange(double /*Minimum*/, double /*Maximum*/) {}
    // A pass (analogue, histogram) or a round (trend) has all its readings.
    virtual void PassFinished() {}
    // Start / Stop: "Start" is enabled exactly when this is false.
    virtual void AcquiringChanged(bool /*Acquiring*/) {}
};

class TScanAcquisition {
public:
    // The study gets `Kind`; the connector is the main window's, not owned.
    TScanAcquisition(TCustomVEXOConnector& Connector, TStudyKind Kind);
    virtual ~TScanAcquisition();
    TScanAcquisition(const TScanAcquisition&) = delete;
    TScanAcquisition& operator=(const TScanAcquisition&) = delete;

    TStudy& Study() { return FStudy; }
    const TStudy& Study() const { return FStudy; }
    TCustomVEXOConnector& Connector() { return FConnector; }
    bool Acquiring() const { return FAcquiring; }

    // Runs the main window's connector preparation with the window's sliders
    // (PrepareConnector); set by whoever creates the acquisition. Without it nothing is prepared.
    std::function<void(bool AutoSettle)> Prepare;
    // The time a reading of the trend or leak scan is taken at; Now unless a test sets it.
    std::function<TDateTime()> Clock;

    // Observers are not owned; each is told in the order added.
    void AddObserver(TAcquisitionObserver* Observer);
    void RemoveObserver(TAcquisitionObserver* Observer);

    virtual void Start() = 0;
    virtual void Stop() = 0;

    // The connector's reply routing: a reading (the mass and index of the command that read it,
    // used by the trend) and the end of a streaming scan.
    virtual void NewReading(double Intensity, double Mass, int Index) = 0;
    virtual void ScanFinished() {}
    // The command kind whose replies are this acquisition's readings: ckASCAN for the analogue
    // and leak scans, ckReadElectrometer for the histogram and the trend.
    virtual TCommandKind ReadingKind() const = 0;

protected:
    void SetAcquiring(bool Value);
    TDateTime CurrentTime() const { return Clock ? Clock() : Now(); }
    void RunPrepare(bool AutoSettle) {
        if (Prepare)
            Prepare(AutoSettle);
    }
    template <typename F>
    void Notify(F&& Call) {
        // An observer may remove itself while being told.
        const std::vector<TAcquisitionObserver*> observers = FObservers;
        for (TAcquisitionObserver* observer : observers)
            Call(*observer);
    }

private:
    TCustomVEXOConnector& FConnector;
    TStudy FStudy;
    bool FAcquiring = false;
    std::vector<TAcquisitionObserver*> FObservers;
};

// The part of the main window's reply routing that concerns the open scan: a numeric reply of
// an ASCAN is a reading and a finished ASCAN ends the scan; a reading of the electrometer gives
// its first blank-separated field. Replies of other kinds, and readings that are no number, are
// not the scan's. True when the reply went to `Open`.
bool RouteScanReply(TScanAcquisition* Open, const TVEXOCommand& Command);
