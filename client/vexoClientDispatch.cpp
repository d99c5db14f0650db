// The seizing-and-dispatch arbiter: which connector may send (seizing arbitration, the
// instrument's own connector first), the one-command-at-a-time loop, the wire identifier and
// wrapping, the completion step that calls every connector back, and the time-outs.
#include "client/vexoClientDispatch.h"

#include <vector>

#include "client/vexoClientInstrument.h"
#include "foundation/ControlChars.h"
#include "foundation/DateTime.h"
#include "foundation/Exceptions.h"
#include "foundation/UiHooks.h"

namespace {

// The engine collects a request up to ETX only when it is wrapped, so a long text could be cut
// by a transport; every text above this length is wrapped.
constexpr int LongestUnwrappedCommand = 64;
// Wire identifiers run 1..99 and then 0, so that a reply fits the engine's short field.
constexpr int WireIdentifierModulus = 100;

// The pre-heating and noise floor windows appear only for slow commands that have been
// silent this long.
constexpr double WaitWindowDelaySeconds = 2;
constexpr int WaitWindowMinimumTimeout = 10;
constexpr int FilamentPreheatSeconds = 49;

}  // namespace

TDispatchArbiter::TDispatchArbiter(TInstrument& Hub)
    : FHub(Hub)
    , FTempConnectors(std::make_unique<TVEXOConnectors>())
    , FAttached(std::make_unique<TVEXOConnectors>())
    , FSeizeList(std::make_unique<TVEXOConnectors>()) {}

TDispatchArbiter::~TDispatchArbiter() {
    SetCurrentCommand(nullptr);
}

TCustomVEXOConnector* TDispatchArbiter::SeizedBy() const {
    if (FSeizeList->Count() == 0)
        return nullptr;
    TCustomVEXOConnector* first = FSeizeList->Items(0);
    return first->Seized() ? first : nullptr;
}

TInstrumentState TDispatchArbiter::State() const {
    if (FAttached->Count() == 0)
        return isIdle;
    if (!FHub.Connected())
        return isAttached;
    return SeizedBy() != nullptr ? isSeized : isConnected;
}

void TDispatchArbiter::SetCurrentCommand(TVEXOCommand* Value) {
    if (FCurrentCommand != nullptr && FCurrentCommand != Value)
        ReturnCommandToPool(FCurrentCommand);
    FCurrentCommand = Value;
}

void TDispatchArbiter::DetachAll() {
    for (TCustomVEXOConnector* connector : AttachedConnectors())
        connector->DetachFromInstrument();
}

std::vector<TCustomVEXOConnector*> TDispatchArbiter::AttachedConnectors() const {
    std::vector<TCustomVEXOConnector*> connectors;
    connectors.reserve(static_cast<size_t>(FAttached->Count()));
    for (int i = 0; i < FAttached->Count(); ++i)
        connectors.push_back(FAttached->Items(i));
    return connectors;
}

void TDispatchArbiter::Attach(TCustomVEXOConnector* Connector) {
    FAttached->Add(Connector);
}

void TDispatchArbiter::Detach(TCustomVEXOConnector* Connector) {
    FAttached->Remove(Connector);
    const bool wasFirst = FSeizeList->IndexOf(Connector) == 0;
    FSeizeList->Remove(Connector);
    if (FHub.Connected() && FAttached->Count() == 0)
        FHub.Disconnect();
    else if (wasFirst)
        ReadyForNextConnector();  // the others waiting for the instrument must not stall
}

void TDispatchArbiter::Seize(TCustomVEXOConnector* Connector) {
    if (FSeizeList->Contains(Connector))
        return;
    FSeizeList->Add(Connector);
    if (!FHub.Connected() && !FHub.Connecting() && !FLosingConnection)
        FHub.Connect();
    if (FHub.Connected() && SeizedBy() == nullptr)
        ReadyForNextConnector();
}

void TDispatchArbiter::Release(TCustomVEXOConnector* Connector) {
    const bool wasFirst = FSeizeList->IndexOf(Connector) == 0;
    FSeizeList->Remove(Connector);
    if (wasFirst)
        ReadyForNextConnector();
    try {
        Connector->Released();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a connector's own trouble must not stop the others
    }
}

void TDispatchArbiter::ReadyForNextConnector() {
    if (FCompletionDepth > 0)
        return;  // the completion in progress moves on when it has called everybody back
    while (FSeizeList->Count() > 0) {
        const int internal = FSeizeList->IndexOf(FHub.InternalConnector());
        if (internal > 0)
            FSeizeList->Move(internal, 0);
        TCustomVEXOConnector* seizer = SeizedBy();
        if (seizer == nullptr || seizer->Commands->Count() > 0) {
            if (FBusy || FHub.Receiver().ProcessingResponse() || !FHub.Connected() ||
                FHub.PrimaryClient() == pcNo)
                return;
            TCustomVEXOConnector* first = FSeizeList->Items(0);
            if (!first->Seized())
                first->MarkSeized();
            NextCommand();
            return;
        }
        if (!seizer->AutoSeize)
            return;  // it keeps the instrument between its commands
        ReleaseIdleSeizer();
        if (SeizedBy() == seizer)
            return;  // a Release override that keeps the instrument must not spin this loop
    }
}

void TDispatchArbiter::ReleaseIdleSeizer() {
    TCustomVEXOConnector* seizer = SeizedBy();
    if (seizer == nullptr || !seizer->AutoSeize)
        return;
    seizer->Release(-1);
    // Only a finished command may be dropped: an unfinished current command is a streaming
    // scan that still heads its own connector's queue.
    if (FCurrentCommand != nullptr && FCurrentCommand->Finished)
        SetCurrentCommand(nullptr);
}

void TDispatchArbiter::NextCommand() {
    if (FCompletionDepth > 0)
        return;
    if (!FBusy && !FPaused && SeizedBy() == nullptr) {
        ReadyForNextConnector();
        return;
    }
    if (FBusy || FPaused || SeizedBy() == nullptr || FInNextCommand)
        return;
    // A streaming scan blocks everything else until it finishes or is aborted.
    if ((FCurrentCommand != nullptr && !FCurrentCommand->Finished) || FHub.Receiver().ProcessingResponse())
        return;
    TCustomVEXOConnector* seizer = SeizedBy();
    seizer->BeforeDispatch();
    if (seizer->Commands->Count() == 0 || seizer->Paused()) {
        ReleaseIdleSeizer();
        return;
    }
    {
        const client::TRaisedFlag running(FInNextCommand);
        while ((seizer = SeizedBy()) != nullptr && seizer->Commands->Count() > 0) {
            TVEXOCommand* head = seizer->Commands->First();
            SendCommand(head);
            if (!FHub.Connected())
                break;  // the command stays queued until the link is back
            if (FCurrentCommand != nullptr && !FCurrentCommand->Finished)
                break;  // it went out and awaits its reply
            // A command answered locally leaves its queue through its connector's callback; if
            // that callback could not run, it leaves here, or the loop would answer it forever.
            if (FAttached->Contains(seizer) && seizer->Commands->First() == head && head->Finished)
                seizer->Commands->Delete(0);
        }
    }
    // Only now, with the running mark cleared, can the next connector be handed the instrument
    // and sent its commands. A seizer emptied by locally answered commands, or released by a
    // callback that failed, may have left another connector waiting while nothing is in flight,
    // and no reply would come to move it on.
    ReadyForNextConnector();
}

void TDispatchArbiter::SendCommand(TVEXOCommand* Command) {
    if (!FHub.Connected()) {
        if (!FLosingConnection)
            FHub.Connect();
        return;
    }
    if (Command != FCurrentCommand)
        SetCurrentCommand(Command);
    if (Command->Kind == ckReadElectrometer)
        Command->ADCInput = FHub.ADCInput();
    if (Command->Kind == ckEndBatch && FBatchBuffer.isEmpty()) {
        Command->Finished = true;
        Command->OK = true;
        Command->Cached = true;
        Command->SetResponse(QStringLiteral("OK"));
        FHub.SetLastResponse(QStringLiteral("OK (cached)"));
    }
    if (IsLocalKind(Command->Kind)) {
        Command->Finished = true;
        Command->OK = true;
        Command->Cached = true;
        Command->SetResponse(QStringLiteral("OK"));
        FHub.SetLastResponse(QString());
    }
    FHub.Caches().CheckCache(Command, SeizedBy());
    for (TCustomVEXOConnector* connector : AttachedConnectors()) {
        if (FAttached->Contains(connector))
            connector->BeforeCommand(Command);
    }
    if (Command->Finished) {
        CommandCompleted(false);
        return;
    }
    TCustomVEXOConnector* seizer = SeizedBy();
    if (seizer == nullptr)
        throw Exception(QStringLiteral("Instrument not seized!"));
    if (FBusy) {
        if (seizer->ExceptOnCommandFail) {
            UiHooks().SetBusyCursor(false);
            throw EVEXOException(QStringLiteral("VEXO client busy!"));
        }
        WarnAndAbort(QStringLiteral("VEXO client busy!"));
    }
    FHub.SetLastResponseOK(false);
    FLastCommandID = (FLastCommandID + 1) % WireIdentifierModulus;
    FLastCommand = Command->Contents;
    FHub.Log(u'>' + Command->Contents);
    FHub.SetCurrentError(QString());
    FLastCommandTime = FHub.Clock();
    FBusy = true;
    FCommandAborted = false;
    QString text = Command->Contents;
    if (seizer->Wrapped || text.length() > LongestUnwrappedCommand)
        text = QChar(STX) + text + QChar(ETX);
    FHub.SendText(QString::number(FLastCommandID) + u':' + text);
}

void TDispatchArbiter::AbortCommand() {
    SetCurrentCommand(nullptr);
    FBusy = false;
    ReadyForNextConnector();
}

void TDispatchArbiter::CallBack(TCustomVEXOConnector* Connector, TVEXOCommand* Command) {
    try {
        Connector->CommandFinished(Command);
    } catch (...) {
        // A connector whose callback fails loses the instrument; the others are still called.
        // Its finished command leaves its queue here, since the callback did not get that far.
        if (Command->Connector == Connector && Command->Finished)
            Connector->Commands->Remove(Command);
        Connector->DropSeizure();
        Release(Connector);
    }
}

void TDispatchArbiter::CommandCompleted(bool Finishing) {
    TVEXOCommand* command = FCurrentCommand;
    if (command == nullptr)
        return;
    {
        const client::TDepthGuard completing(FCompletionDepth);
        TCustomVEXOConnector* own = command->Connector;
        if (FAttached->Contains(own))
            own->LastResponse = FHub.LastResponse();
        if (!command->OK)
            FHub.Caches().Clear();
        FHub.ApplyReplyRules(command);
        if (command->Kind == ckASCAN) {
            const bool failed = !command->OK;
            command->Finished = failed || command->Response().toUpper() == QStringLiteral("FINISHED");
            if (!command->Finished) {
                if (!command->AScanStarted)
                    command->AScanStarted = true;  // the first reply only says the scan runs
                else
                    FHub.ReadElectrometerValue(command);
            }
        } else {
            command->Finished = command->Finished || !command->OK;
        }
        if (command->OK && command->Flags == 1)
            FHub.Values().SetInstrumentStatusOK(true);
        FHub.Caches().Store(command);
        const std::vector<TCustomVEXOConnector*> connectors = AttachedConnectors();
        FTempConnectors->Clear();
        for (TCustomVEXOConnector* connector : connectors)
            FTempConnectors->Add(connector);
        for (TCustomVEXOConnector* connector : connectors) {
            if (connector != own && FAttached->Contains(connector))
                CallBack(connector, command);
        }
        if (!command->OK) {
            for (TCustomVEXOConnector* connector : connectors) {
                if (connector != own && FAttached->Contains(connector)) {
                    try {
                        connector->AbortAll();
                    } catch (...) {  // NOLINT(bugprone-empty-catch): the others are still aborted
                    }
                }
            }
        }
        FHub.WarmUpCheck(command);
        if (FAttached->Contains(own))
            CallBack(own, command);
    }
    if (Finishing)
        FinishCommand();
}

void TDispatchArbiter::FinishCommand() {
    if (FCurrentCommand != nullptr && FCurrentCommand->Finished)
        SetCurrentCommand(nullptr);
    FBusy = false;
    ReadyForNextConnector();
}

void TDispatchArbiter::FailCurrentCommand() {
    FBatchBuffer.clear();
    FBatchTimeout = 0;
    if (FCurrentCommand != nullptr && !FCurrentCommand->Finished) {
        FCurrentCommand->Finished = true;
        FCurrentCommand->OK = false;
        CommandCompleted(true);
    } else {
        for (TCustomVEXOConnector* connector : AttachedConnectors()) {
            if (FAttached->Contains(connector))
                connector->LinkFailed();
        }
        FinishCommand();
    }
}

void TDispatchArbiter::CloseTimeoutWait() {
    FWaitShown = false;
    const TWaitHandle window = Fwf;
    Fwf = 0;
    if (window != 0)
        UiHooks().CloseWait(window);
}

void TDispatchArbiter::CheckTimeout() {
    TVEXOCommand* command = FCurrentCommand;
    if (!FBusy || command == nullptr || command->Finished)
        return;
    const double elapsed = (FHub.Clock() - FLastCommandTime) * SecsPerDay;
    if (elapsed > command->Timeout && !FSuspendTimeouts) {
        if (FWaitShown)
            CloseTimeoutWait();
        FHub.Receiver().SetLastReceivedCommandID(FLastCommandID);
        command->SetResponse(QStringLiteral("!Time out"));
        command->OK = false;
        command->Finished = true;
        FHub.SetLastReceivedResponse(QStringLiteral("Time out"));
        FHub.SetLastResponseOK(false);
        FBusy = false;
        CommandCompleted(true);
        return;
    }
    if (FWaitShown || elapsed <= WaitWindowDelaySeconds || command->Timeout <= WaitWindowMinimumTimeout ||
        !command->Response().isEmpty())
        return;
    if (command->Kind == ckReadFloors) {
        Fwf = UiHooks().ShowWait(QStringLiteral("Determining noise floors"), 0, wpNoise, false);
        FWaitShown = true;
    } else if (command->Kind == ckSetEmissionON && !FHub.HeatingUp()) {
        FHub.SetHeatingUp(true);
        Fwf = UiHooks().ShowWait(
            QStringLiteral("\rFilament pre-heating...\r\r\rPlease wait, this may take up to a minute..."),
            FilamentPreheatSeconds, wpFilament, false);
        FWaitShown = true;
    }
}
