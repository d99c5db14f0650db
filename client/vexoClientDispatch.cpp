// Dispatch half of TInstrument, sending side: which connector may send (seizing arbitration,
// the instrument's own connector first), the one-command-at-a-time loop, the wire identifier
// and wrapping, and the caches that answer a command without a round trip.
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

}  // namespace

TCustomVEXOConnector* TInstrument::SeizedBy() const {
    if (SeizeList->Count() == 0)
        return nullptr;
    TCustomVEXOConnector* first = SeizeList->Items(0);
    return first->Seized() ? first : nullptr;
}

TInstrumentState TInstrument::State() const {
    if (Attached->Count() == 0)
        return isIdle;
    if (!FConnected)
        return isAttached;
    return SeizedBy() != nullptr ? isSeized : isConnected;
}

void TInstrument::SetCurrentError(const QString& Value) {
    FCurrentError = Value;
    if (!Value.isEmpty())
        LastError = Value;
}

void TInstrument::SetLastReceivedResponse(const QString& Value) {
    FLastReceivedResponse = Value;
    LastResponse = Value;
}

void TInstrument::SetLastResponseOK(bool Value) {
    FLastResponseOK = Value;
    if (TCustomVEXOConnector* seizer = SeizedBy())
        seizer->LastResponseOK = Value;
}

void TInstrument::SetCurrentCommand(TVEXOCommand* Value) {
    if (FCurrentCommand != nullptr && FCurrentCommand != Value)
        ReturnCommandToPool(FCurrentCommand);
    FCurrentCommand = Value;
}

std::vector<TCustomVEXOConnector*> TInstrument::AttachedConnectors() const {
    std::vector<TCustomVEXOConnector*> connectors;
    connectors.reserve(static_cast<size_t>(Attached->Count()));
    for (int i = 0; i < Attached->Count(); ++i)
        connectors.push_back(Attached->Items(i));
    return connectors;
}

void TInstrument::Attach(TCustomVEXOConnector* Connector) {
    Attached->Add(Connector);
}

void TInstrument::Detach(TCustomVEXOConnector* Connector) {
    Attached->Remove(Connector);
    const bool wasFirst = SeizeList->IndexOf(Connector) == 0;
    SeizeList->Remove(Connector);
    if (FConnected && Attached->Count() == 0)
        Disconnect();
    else if (wasFirst)
        ReadyForNextConnector();  // the others waiting for the instrument must not stall
}

void TInstrument::Seize(TCustomVEXOConnector* Connector) {
    if (SeizeList->Contains(Connector))
        return;
    SeizeList->Add(Connector);
    if (!FConnected && !Connecting && !FLosingConnection)
        Connect();
    if (FConnected && SeizedBy() == nullptr)
        ReadyForNextConnector();
}

void TInstrument::Release(TCustomVEXOConnector* Connector) {
    const bool wasFirst = SeizeList->IndexOf(Connector) == 0;
    SeizeList->Remove(Connector);
    if (wasFirst)
        ReadyForNextConnector();
    try {
        Connector->Released();
    } catch (...) {  // NOLINT(bugprone-empty-catch): a connector's own trouble must not stop the others
    }
}

void TInstrument::ReadyForNextConnector() {
    if (FCompletionDepth > 0)
        return;  // the completion in progress moves on when it has called everybody back
    while (SeizeList->Count() > 0) {
        const int internal = SeizeList->IndexOf(InternalConnector.get());
        if (internal > 0)
            SeizeList->Move(internal, 0);
        TCustomVEXOConnector* seizer = SeizedBy();
        if (seizer == nullptr || seizer->Commands->Count() > 0) {
            if (FBusy || FProcessingResponse || !FConnected || PrimaryClient == pcNo)
                return;
            TCustomVEXOConnector* first = SeizeList->Items(0);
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

void TInstrument::ReleaseIdleSeizer() {
    TCustomVEXOConnector* seizer = SeizedBy();
    if (seizer == nullptr || !seizer->AutoSeize)
        return;
    seizer->Release(-1);
    // Only a finished command may be dropped: an unfinished current command is a streaming
    // scan that still heads its own connector's queue.
    if (FCurrentCommand != nullptr && FCurrentCommand->Finished)
        SetCurrentCommand(nullptr);
}

void TInstrument::NextCommand() {
    if (FCompletionDepth > 0)
        return;
    if (!FBusy && !Paused && SeizedBy() == nullptr) {
        ReadyForNextConnector();
        return;
    }
    if (FBusy || Paused || SeizedBy() == nullptr || InNextCommand)
        return;
    // A streaming scan blocks everything else until it finishes or is aborted.
    if ((FCurrentCommand != nullptr && !FCurrentCommand->Finished) || FProcessingResponse)
        return;
    TCustomVEXOConnector* seizer = SeizedBy();
    seizer->BeforeDispatch();
    if (seizer->Commands->Count() == 0 || seizer->Paused()) {
        ReleaseIdleSeizer();
        return;
    }
    {
        struct TRunningMark {
            bool& Flag;
            explicit TRunningMark(bool& flag)
                : Flag(flag) {
                Flag = true;
            }
            ~TRunningMark() { Flag = false; }
        } running(InNextCommand);
        while ((seizer = SeizedBy()) != nullptr && seizer->Commands->Count() > 0) {
            TVEXOCommand* head = seizer->Commands->First();
            SendCommand(head);
            if (!FConnected)
                break;  // the command stays queued until the link is back
            if (FCurrentCommand != nullptr && !FCurrentCommand->Finished)
                break;  // it went out and awaits its reply
            // A command answered locally leaves its queue through its connector's callback; if
            // that callback could not run, it leaves here, or the loop would answer it forever.
            if (Attached->Contains(seizer) && seizer->Commands->First() == head && head->Finished)
                seizer->Commands->Delete(0);
        }
    }
    // Only now, with the running mark cleared, can the next connector be handed the instrument
    // and sent its commands. A seizer emptied by locally answered commands, or released by a
    // callback that failed, may have left another connector waiting while nothing is in flight,
    // and no reply would come to move it on.
    ReadyForNextConnector();
}

void TInstrument::SendCommand(TVEXOCommand* Command) {
    if (!FConnected) {
        if (!FLosingConnection)
            Connect();
        return;
    }
    if (Command != FCurrentCommand)
        SetCurrentCommand(Command);
    if (Command->Kind == ckReadElectrometer)
        Command->ADCInput = ADCInput;
    if (Command->Kind == ckEndBatch && BatchBuffer.isEmpty()) {
        Command->Finished = true;
        Command->OK = true;
        Command->Cached = true;
        Command->SetResponse(QStringLiteral("OK"));
        LastResponse = QStringLiteral("OK (cached)");
    }
    if (IsLocalKind(Command->Kind)) {
        Command->Finished = true;
        Command->OK = true;
        Command->Cached = true;
        Command->SetResponse(QStringLiteral("OK"));
        LastResponse.clear();
    }
    CheckCache(Command);
    for (TCustomVEXOConnector* connector : AttachedConnectors()) {
        if (Attached->Contains(connector))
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
    SetLastResponseOK(false);
    LastCommandID = (LastCommandID + 1) % WireIdentifierModulus;
    LastCommand = Command->Contents;
    Log(u'>' + Command->Contents);
    SetCurrentError(QString());
    LastCommandTime = Clock();
    FBusy = true;
    CommandAborted = false;
    QString text = Command->Contents;
    if (seizer->Wrapped || text.length() > LongestUnwrappedCommand)
        text = QChar(STX) + text + QChar(ETX);
    SendText(QString::number(LastCommandID) + u':' + text);
}

void TInstrument::CheckCache(TVEXOCommand* Command) {
    const TCommandKind kind = Command->Kind;
    TCustomVEXOConnector* seizer = SeizedBy();
    if (!Command->Finished) {
        const bool setHit = IsSetCacheKind(kind) && !Command->SetParam.isEmpty() &&
                            slSetCache.Contains(Command->SetParam) &&
                            slSetCache.Value(Command->SetParam) == Command->SetValue;
        const bool emissionHit =
            (kind == ckSetEmissionON && EmissionIsOn) || (kind == ckSetEmissionOFF && !EmissionIsOn);
        if (setHit || emissionHit) {
            if (seizer != nullptr)
                seizer->CacheSubCommands(Command);
            Command->Finished = true;
            Command->OK = true;
            Command->Cached = true;
            Command->SetResponse(QStringLiteral("OK"));
            LastResponse = QStringLiteral("OK (cached)");
        }
    }
    if (kind == ckSetEmissionON && !Command->Finished && Temperature >= 50) {
        if (seizer != nullptr)
            seizer->CacheSubCommands(Command);
        Command->Finished = true;
        Command->OK = false;
        Command->SetResponse(QStringLiteral("High temperature"));
        Command->Cached = true;
        SetLastReceivedResponse(QStringLiteral("High temperature!"));
    }
    if (!Command->Finished) {
        if (kind == ckSetLens || kind == ckSetEmissionON || kind == ckSetEmissionOFF) {
            slGetCache.Remove(QStringLiteral("FIL_MONITOR"));
            slGetCache.Remove(QStringLiteral("EMISSION"));
        }
        if (kind == ckSetEmissionON || kind == ckSetEmissionOFF) {
            slSetCache.Clear();
            EmissionCurrent = -1;
        }
        if (kind == ckSetUnits || kind == ckSetGain || kind == ckSetSEM)
            slGetCache.Remove(QStringLiteral("FLOORS"));
    }
    const TDateTime now = Clock();
    if (kind == ckReadFilMonitor && (now - LastFilMonitorRead) * MinsPerDay > 2)
        slGetCache.Remove(QStringLiteral("FIL_MONITOR"));
    if (kind == ckReadTemp && (now - LastReadTemp) * MinsPerDay > 1)
        slGetCache.Remove(QStringLiteral("TEMP"));
    if (kind == ckReadRFTemp && (now - LastReadRFTemp) * MinsPerDay > 1)
        slGetCache.Remove(QStringLiteral("RF_TEMP"));
    if (!Command->Finished && seizer != nullptr && seizer->ReadCaching && IsReadCacheKind(kind) &&
        !Command->GetParam.isEmpty() && !slGetCache.Value(Command->GetParam).isEmpty()) {
        seizer->CacheSubCommands(Command);
        Command->Cached = true;
        Command->OK = true;
        Command->Finished = true;
        Command->SetResponse(slGetCache.Value(Command->GetParam));
        LastResponse = Command->Response();
    }
}

void TInstrument::AbortCommand() {
    SetCurrentCommand(nullptr);
    FBusy = false;
    ReadyForNextConnector();
}
