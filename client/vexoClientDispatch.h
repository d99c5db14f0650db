// The seizing-and-dispatch arbiter of the instrument: which connector may send (the instrument's
// own connector first), the one-command-at-a-time loop, the wire identifier and wrapping, the
// completion step that calls every connector back, and the time-outs of a command whose reply
// does not come.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QString>

#include "client/vexoClientCommand.h"
#include "client/vexoClientConnector.h"
#include "client/vexoClientGuards.h"
#include "foundation/DateTime.h"
#include "foundation/UiHooks.h"
#include "foundation/kzTypes.h"

class TInstrument;

class TDispatchArbiter {
public:
    explicit TDispatchArbiter(TInstrument& Hub);
    ~TDispatchArbiter();
    TDispatchArbiter(const TDispatchArbiter&) = delete;
    TDispatchArbiter& operator=(const TDispatchArbiter&) = delete;

    // ---- State ----
    TVEXOConnectors& Attached() const { return *FAttached; }
    TVEXOConnectors& SeizeList() const { return *FSeizeList; }
    TVEXOConnectors& TempConnectors() const { return *FTempConnectors; }
    // The first connector of SeizeList when it is seized, else nil.
    TCustomVEXOConnector* SeizedBy() const;
    TInstrumentState State() const;
    bool Busy() const { return FBusy; }
    // The reply of the command in flight is no longer awaited (a primary-client notice, a
    // lost link).
    void ClearBusy() { FBusy = false; }
    bool InNextCommand() const { return FInNextCommand; }
    bool LosingConnection() const { return FLosingConnection; }
    TVEXOCommand* CurrentCommand() const { return FCurrentCommand; }
    void SetCurrentCommand(TVEXOCommand* Value);
    int LastCommandID() const { return FLastCommandID; }
    // The identifier the next command counts on from.
    void SetLastCommandID(int Value) { FLastCommandID = Value; }
    const QString& LastCommand() const { return FLastCommand; }
    TDateTime LastCommandTime() const { return FLastCommandTime; }
    bool CommandAborted() const { return FCommandAborted; }
    // When true nothing is dispatched; no operation of the client sets it.
    bool Paused() const { return FPaused; }
    bool SuspendTimeouts() const { return FSuspendTimeouts; }
    void SetSuspendTimeouts(bool Value) { FSuspendTimeouts = Value; }
    bool WaitShown() const { return FWaitShown; }
    const QString& BatchBuffer() const { return FBatchBuffer; }
    int BatchTimeout() const { return FBatchTimeout; }
    // Kept for the documented names; nothing batches on this side.
    int BatchCounter() const { return FBatchCounter; }
    int iBatchCommand() const { return FiBatchCommand; }

    // ---- Operations ----
    void Attach(TCustomVEXOConnector* Connector);
    void Detach(TCustomVEXOConnector* Connector);
    void Seize(TCustomVEXOConnector* Connector);
    void Release(TCustomVEXOConnector* Connector);
    void ReadyForNextConnector();
    void NextCommand();
    void SendCommand(TVEXOCommand* Command);
    void AbortCommand();
    // The completion step of the current command; Finishing also moves the dispatch on.
    void CommandCompleted(bool Finishing);
    void FinishCommand();
    // Fails the current command, or reports a link failure when there is none.
    void FailCurrentCommand();
    // Once a second, from the application's timer.
    void CheckTimeout();
    void CloseTimeoutWait();
    // Runs Body while the link is being lost: nothing connects again from the callbacks it
    // causes.
    template <typename TBody>
    void WhileLosingConnection(TBody&& Body);
    // A copy of Attached to walk while callbacks may attach or detach connectors.
    std::vector<TCustomVEXOConnector*> AttachedConnectors() const;
    // Leaves every connector; the instrument is going away.
    void DetachAll();

private:
    void ReleaseIdleSeizer();
    void CallBack(TCustomVEXOConnector* Connector, TVEXOCommand* Command);

    TInstrument& FHub;
    std::unique_ptr<TVEXOConnectors> FTempConnectors;
    std::unique_ptr<TVEXOConnectors> FAttached;
    std::unique_ptr<TVEXOConnectors> FSeizeList;
    QString FBatchBuffer;
    int FBatchTimeout = 0;
    int FBatchCounter = 0;
    int FiBatchCommand = 0;
    bool FBusy = false;
    bool FInNextCommand = false;
    bool FCommandAborted = false;
    bool FPaused = false;
    bool FSuspendTimeouts = false;
    bool FWaitShown = false;
    // The non-modal wait window CheckTimeout opened; 0 when none.
    TWaitHandle Fwf = 0;
    int FLastCommandID = 0;
    QString FLastCommand;
    TDateTime FLastCommandTime = 0;
    TVEXOCommand* FCurrentCommand = nullptr;
    // Completions in progress: dispatch waits until the outermost one has called everybody
    // back, so no command goes out between a reply and the callbacks it causes.
    int FCompletionDepth = 0;
    // While ConnectionLost reports the failure: nothing connects again from its callbacks.
    bool FLosingConnection = false;
};

template <typename TBody>
void TDispatchArbiter::WhileLosingConnection(TBody&& Body) {
    const client::TRaisedFlag losing(FLosingConnection);
    Body();
}

// Keeps the current command from timing out for as long as it lives: a modal dialog about it is
// open and the user may take longer than the command's time-out to answer.
class TTimeoutsSuspended {
public:
    explicit TTimeoutsSuspended(TDispatchArbiter& Dispatch)
        : FDispatch(Dispatch) {
        FDispatch.SetSuspendTimeouts(true);
    }
    ~TTimeoutsSuspended() { FDispatch.SetSuspendTimeouts(false); }
    TTimeoutsSuspended(const TTimeoutsSuspended&) = delete;
    TTimeoutsSuspended& operator=(const TTimeoutsSuspended&) = delete;

private:
    TDispatchArbiter& FDispatch;
};
