/*
 * Holds what every scan acquisition shares: the observer list, the acquiring flag and the routing
 * that turns connector replies into readings. SetAcquiring notifies only on a real change.
 * RouteScanReply parses the reply text in the transport format and calls NewReading or
 * ScanFinished on the open acquisition.
 */
#include "app/acquisition/ScanAcquisition.h"

#include <algorithm>

#include "client/vexoClientConnector.h"
#include "foundation/NumberFormats.h"

TScanAcquisition::TScanAcquisition(TCustomVEXOConnector& Connector, TStudyKind Kind)
    : FConnector(Connector) {
    FStudy.SetKind(Kind);
}

TScanAcquisition::~TScanAcquisition() = default;

void TScanAcquisition::AddObserver(TAcquisitionObserver* Observer) {
    // Null pointers and duplicates are ignored, so each observer is told once per event.
    if (Observer != nullptr && std::find(FObservers.begin(), FObservers.end(), Observer) == FObservers.end())
        FObservers.push_back(Observer);
}

void TScanAcquisition::RemoveObserver(TAcquisitionObserver* Observer) {
    std::erase(FObservers, Observer);
}

void TScanAcquisition::SetAcquiring(bool Value) {
    if (FAcquiring == Value)
        return;
    FAcquiring = Value;
    Notify([Value](TAcquisitionObserver& o) { o.AcquiringChanged(Value); });
}

bool RouteScanReply(TScanAcquisition* Open, const TVEXOCommand& Command) {
    if (Open == nullptr || Command.Kind != Open->ReadingKind())
        return false;
    double value = 0;
    if (Command.Kind == ckASCAN) {
        // A numeric reply is a reading even when it also ends the command.
        if (TryStrToFloat(Command.Response(), value, TransportFormat())) {
            Open->NewReading(value, Command.Mass, Command.Index);
            return true;
        }
        // A text that is not a number ends the scan only when the command reports it finished;
        // otherwise it is not routed.
        if (!Command.Finished)
            return false;
        Open->ScanFinished();
        return true;
    }
    // Only the first blank-separated field counts: "1.5e-9 42" gives 1.5e-9.
    const QString first = Command.Response().trimmed().section(u' ', 0, 0);
    if (!TryStrToFloat(first, value, TransportFormat()))
        return false;
    Open->NewReading(value, Command.Mass, Command.Index);
    return true;
}
