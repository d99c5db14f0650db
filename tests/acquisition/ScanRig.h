// A connector routing its replies to the open acquisition as the main window's does, and an
// observer that writes down what a chart would be told, one short line a call.
#pragma once

#include <QStringList>

#include "app/acquisition/ScanAcquisition.h"
#include "client/VEXOConnector.h"
#include "foundation/NumberFormats.h"

namespace acquisitiontest {

// Each successful command of the connector's own is handed to RouteScanReply with the acquisition
// in Open; a null Open routes nothing. Failed commands are recorded by their contents before the
// base class handles them.
class TRoutingConnector : public TVEXOConnector {
public:
    TScanAcquisition* Open = nullptr;
    QStringList Failed;

    void OwnCommandSucceeded(TVEXOCommand* Command) override { RouteScanReply(Open, *Command); }
    void OwnCommandFailed(TVEXOCommand* Command) override {
        Failed << Command->Contents;
        TVEXOConnector::OwnCommandFailed(Command);
    }
};

// Each callback appends one line, its kind first and then its arguments, so tests can compare call
// sequences as strings.
class TRecordingObserver : public TAcquisitionObserver {
public:
    QStringList Calls;

    // The calls of one kind ("add", "replace" ...), without the kind.
    QStringList Of(const QString& kind) const {
        QStringList found;
        for (const QString& call : Calls) {
            // The space after the kind keeps one kind from matching a longer one that begins with
            // it. A bare kind such as "pass" yields an empty entry, so Of("pass").size() counts
            // the calls.
            if (call.startsWith(kind + u' '))
                found << call.mid(kind.size() + 1);
            else if (call == kind)
                found << QString();
        }
        return found;
    }

    void PointsCleared() override { Calls << "clear"; }
    void TracesChanged(const QStringList& Titles) override { Calls << "traces " + Titles.join(','); }
    void PointAdded(int Trace, int Index, double X, double Y) override {
        Calls << QStringLiteral("add %1 %2 %3 %4").arg(Trace).arg(Index).arg(Text(X), Text(Y));
    }
    void PointReplaced(int Trace, int Index, double Y) override {
        Calls << QStringLiteral("replace %1 %2 %3").arg(Trace).arg(Index).arg(Text(Y));
    }
    void PointSmoothed(int Trace, int Index, double Y) override {
        Calls << QStringLiteral("smooth %1 %2 %3").arg(Trace).arg(Index).arg(Text(Y));
    }
    void MarkerMoved(double X) override { Calls << "marker " + Text(X); }
    void MassAxisMaximum(double Maximum) override { Calls << "axis " + Text(Maximum); }
    void LowerValueAxisMinimum(double Value) override { Calls << "floor " + Text(Value); }
    void ValueAxisRange(double Minimum, double Maximum) override {
        Calls << QStringLiteral("range %1 %2").arg(Text(Minimum), Text(Maximum));
    }
    void PassFinished() override { Calls << "pass"; }
    void AcquiringChanged(bool Acquiring) override { Calls << (Acquiring ? "acquiring" : "idle"); }

    // Twelve significant digits print 45000.5 and 10 just so, which lets expectations be written
    // as plain numbers.
    static QString Text(double X) { return QString::number(X, 'g', 12); }
};

}  // namespace acquisitiontest
