// Dispatch half of TInstrument, receiving side: the text that comes back is collected, split
// into frames (STX, identifier, ":", reply, ETX; or STX, ">", percent, ">", text, ETX for
// progress), matched to the command in flight by its wire identifier, and completed; the
// connectors are called back and the next command goes out. Time-outs end a command whose
// reply does not come.
#include <QTimer>

#include "client/vexoClientInstrument.h"
#include "foundation/ControlChars.h"
#include "foundation/DateTime.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/NumberText.h"
#include "foundation/StringUtils.h"
#include "foundation/UiHooks.h"
#include "link/BinaryProtocol.h"

namespace {

// A piece received while another is still being parsed is handled this much later, on the main
// thread's event loop.
constexpr int ReprocessDelayMilliseconds = 10;

// The pre-heating and noise floor windows appear only for slow commands that have been
// silent this long.
constexpr double WaitWindowDelaySeconds = 2;
constexpr int WaitWindowMinimumTimeout = 10;
constexpr int FilamentPreheatSeconds = 49;

QString MessageOf(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Exception*>(&e))
        return error->Message();
    return QString::fromUtf8(e.what());
}

// Keeps a count raised for as long as it lives, also when an exception passes.
class TDepthGuard {
public:
    explicit TDepthGuard(int& depth)
        : FDepth(depth) {
        ++FDepth;
    }
    ~TDepthGuard() { --FDepth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
    int& FDepth;
};

}  // namespace

void TInstrument::DataReceived(const QByteArray& NewData) {
    LastResponseTime = Clock();
    QByteArray piece = NewData;
    if (PrimaryClient == pcUnknown) {
        // The USB head answers its first message with status 13 (escaped ETX) or 12 before it
        // knows us; either shows that it speaks the binary value protocol.
        static const QByteArray restartNotice("\x02\x00\x0D\x1B\x1D", 5);
        static const QByteArray binaryStatus("\x02\x00\x0C", 3);
        if (piece.startsWith(restartNotice)) {
            piece = QByteArray("\x02\x00\x00\x03", 4);
            BinaryProtocol = true;
        } else if (piece.startsWith(binaryStatus)) {
            BinaryProtocol = true;
        }
    }
    if (!BinaryProtocol)
        Log(u'<' + QString::fromLatin1(piece));
    ReceivedBuffer.append(piece);
    if (FProcessingResponse || FInClientRead)
        return;
    FInClientRead = true;
    try {
        if (PrimaryClient == pcNo && ReceivedBuffer.startsWith('#')) {
            // The head tells us we hold it again.
            SetLastReceivedResponse(QString::fromLatin1(ReceivedBuffer.mid(1)));
            PrimaryClient = pcYes;
            FBusy = false;
            InstrumentStatusOK = false;
            ReceivedBuffer.clear();
            InternalConnector->SendCommand(QStringLiteral("SET CLIENT_TYPE TAMBERLY"), 30);
            InternalConnector->GetInstrumentStatus(true);
        } else {
            ProcessReceivedBuffer();
        }
    } catch (const std::exception& e) {
        const QString message = MessageOf(e);
        Log(QStringLiteral("*** Exception: ") + message);
        FInClientRead = false;
        RecoverFromDamagedData(message);
        throw;
    }
    FInClientRead = false;
    NextCommand();
}

void TInstrument::ScheduleProcessReceivedBuffer() {
    if (FReprocessScheduled)
        return;
    FReprocessScheduled = true;
    QTimer::singleShot(ReprocessDelayMilliseconds, FTimerContext.get(), [this] {
        FReprocessScheduled = false;
        if (ReceivedBuffer.isEmpty())
            return;
        // Called from the event loop: an error here must end here.
        try {
            ProcessReceivedBuffer();
        } catch (const std::exception& e) {
            const QString message = MessageOf(e);
            Log(QStringLiteral("*** Exception: ") + message);
            RecoverFromDamagedData(message);
        }
    });
}

void TInstrument::ProcessReceivedBuffer() {
    if (FProcessingResponse) {
        ScheduleProcessReceivedBuffer();
        return;
    }
    FProcessingResponse = true;
    const QByteArray data = std::exchange(ReceivedBuffer, QByteArray());
    ParseReceived(data);
    FProcessingResponse = false;
    if (ReceivedBuffer.contains(ETX))
        ScheduleProcessReceivedBuffer();
    if (!LastResponse.isEmpty())
        SetLastReceivedResponse(LastResponse);
    NextCommand();
}

void TInstrument::RecoverFromDamagedData(const QString& message) {
    FProcessingResponse = false;
    FInClientRead = false;
    if (FCurrentCommand == nullptr || FCurrentCommand->Finished)
        return;
    // The reply this command waited for was in the damaged text; it cannot come any more.
    LastResponse = message;
    SetCurrentError(message);
    FCurrentCommand->SetResponse(u'!' + message);
    FailCurrentCommand();
}

void TInstrument::ParseReceived(const QByteArray& data) {
    if (FCurrentCommand == nullptr || FCurrentCommand->Finished)
        return;  // nobody waits for it
    qsizetype start = 0;
    qsizetype etx = data.indexOf(ETX, start);
    while (etx >= 0) {
        if (WaitShown)
            CloseTimeoutWait();
        if (FCurrentCommand == nullptr) {
            start = data.size();  // a callback dropped the command: the rest is nobody's
            break;
        }
        QByteArray frame = data.mid(start, etx - start);
        qsizetype skip = 0;
        while (skip < frame.size() && (frame[skip] == '\r' || frame[skip] == '\n'))
            ++skip;
        frame.remove(0, skip);
        const qsizetype stx = frame.indexOf(STX);
        const QByteArray prefix = stx < 0 ? frame : frame.left(stx);
        const QByteArray body = stx < 0 ? QByteArray() : frame.mid(stx + 1);
        if (!prefix.isEmpty()) {
            const QString shownPrefix = BinaryProtocol ? BytesToHex(prefix) : QString::fromLatin1(prefix);
            const QString shownPrevious = BinaryProtocol ? BytesToHex(LastResponse.toLatin1()) : LastResponse;
            LastResponse = Format(QStringLiteral("Unexpected data received: \r\r%s\r\rin front of \r\r%s"),
                                  {shownPrefix, shownPrevious});
            FCurrentCommand->SetResponse(LastResponse);
            FailCurrentCommand();
            start = data.size();
            break;
        }
        LastResponse = BinaryProtocol ? BinaryToText(body) : QString::fromLatin1(body);
        start = etx + 1;
        FCurrentCommand->SetResponse(LastResponse);
        if (LastResponse.startsWith(u'>')) {
            ShowProgress(LastResponse);
        } else {
            QString reply = LastResponse;
            const QString identifier = GetTokenChar(reply, u':');
            LastReceivedCommandID = StrToInt(identifier);
            LastResponse = reply;
            // Identifier 0 is a real one: every hundredth command goes out as 0, and the engine
            // labels each reply with its command's identifier. Only a USB head, which answers
            // with 0 before it knows us (its restart notice, another client holding it),
            // speaks for the command in flight with it.
            const bool forCurrent =
                LastReceivedCommandID == LastCommandID || (BinaryProtocol && LastReceivedCommandID == 0);
            if (!forCurrent) {
                // A reply to a command that was dropped before its answer came.
                Log(QStringLiteral("<IGNORED: ") + LastResponse);
            } else {
                SetLastResponseOK(!LastResponse.isEmpty() && !LastResponse.startsWith(u'!'));
                if (LastResponse == QStringLiteral("<no data>"))
                    LastResponse.clear();
                FCurrentCommand->SetResponse(LastResponse);
                FCurrentCommand->OK = FLastResponseOK;
                FCurrentCommand->Finished = true;
                if (!FLastResponseOK) {
                    LastResponse.remove(0, 1);
                    SetCurrentError(LastResponse);
                    if (LastResponse.startsWith(u'#')) {
                        LastResponse.remove(0, 1);
                        PrimaryClient = pcNo;
                        ReadPrimaryClientDetails(LastResponse);
                    }
                }
                CommandCompleted(true);
            }
        }
        etx = data.indexOf(ETX, start);
        // While frames remain, their callbacks must not dispatch anything.
        FProcessingResponse = data.size() - start > 1;
    }
    if (start < data.size())
        ReceivedBuffer.prepend(data.mid(start));
}

void TInstrument::ShowProgress(const QString& body) {
    QString text = body.mid(1);
    int digits = 0;
    while (digits < text.size() && text[digits].isDigit())
        ++digits;
    const int position = StrToIntDef(text.left(digits), 0);
    GetTokenChar(text, u'>');
    for (int i = 0; i < SeizeList->Count(); ++i) {
        const TCustomVEXOConnector* connector = SeizeList->Items(i);
        if (connector->ModalWaitForm != 0)
            UiHooks().SetWaitProgress(connector->ModalWaitForm, text, position);
    }
}

void TInstrument::ReadPrimaryClientDetails(const QString& text) {
    QString rest = text;
    ExtractLine(rest);
    PrimaryClientIP = ExtractLine(rest);
    PrimaryClientCommand = ExtractLine(rest);
}

void TInstrument::CallBack(TCustomVEXOConnector* Connector, TVEXOCommand* Command) {
    try {
        Connector->CommandFinished(Command);
    } catch (...) {
        // A connector whose callback fails loses the instrument; the others are still called.
        // Its finished command leaves its queue here, since the callback did not get that far.
        if (Command->Connector == Connector && Command->Finished)
            Connector->Commands->Remove(Command);
        Connector->FSeized = false;
        Connector->Seizing = false;
        Release(Connector);
    }
}

void TInstrument::CommandCompleted(bool Finishing) {
    TVEXOCommand* command = FCurrentCommand;
    if (command == nullptr)
        return;
    {
        const TDepthGuard completing(FCompletionDepth);
        TCustomVEXOConnector* own = command->Connector;
        if (Attached->Contains(own))
            own->LastResponse = LastResponse;
        if (!command->OK) {
            slSetCache.Clear();
            slGetCache.Clear();
        }
        ApplyReplyRules(command);
        if (command->Kind == ckASCAN) {
            const bool failed = !command->OK;
            command->Finished = failed || command->Response().toUpper() == QStringLiteral("FINISHED");
            if (!command->Finished) {
                if (!command->AScanStarted)
                    command->AScanStarted = true;  // the first reply only says the scan runs
                else
                    ReadElectrometerValue(command);
            }
        } else {
            command->Finished = command->Finished || !command->OK;
        }
        if (command->OK && command->Flags == 1)
            InstrumentStatusOK = true;
        if (command->OK && !command->Cached) {
            if (IsSetCacheKind(command->Kind) && !command->SetParam.isEmpty())
                slSetCache.SetValue(command->SetParam, command->SetValue);
            if (IsReadCacheKind(command->Kind) && !command->GetParam.isEmpty())
                slGetCache.SetValue(command->GetParam, command->Response());
        } else if (!command->OK) {
            slSetCache.Clear();
            slGetCache.Clear();
        }
        const std::vector<TCustomVEXOConnector*> connectors = AttachedConnectors();
        TempConnectors->Clear();
        for (TCustomVEXOConnector* connector : connectors)
            TempConnectors->Add(connector);
        for (TCustomVEXOConnector* connector : connectors) {
            if (connector != own && Attached->Contains(connector))
                CallBack(connector, command);
        }
        if (!command->OK) {
            for (TCustomVEXOConnector* connector : connectors) {
                if (connector != own && Attached->Contains(connector)) {
                    try {
                        connector->AbortAll();
                    } catch (...) {  // NOLINT(bugprone-empty-catch): the others are still aborted
                    }
                }
            }
        }
        WarmUpCheck(command);
        if (Attached->Contains(own))
            CallBack(own, command);
    }
    if (Finishing)
        FinishCommand();
}

void TInstrument::FinishCommand() {
    if (FCurrentCommand != nullptr && FCurrentCommand->Finished)
        SetCurrentCommand(nullptr);
    FBusy = false;
    ReadyForNextConnector();
}

void TInstrument::FailCurrentCommand() {
    BatchBuffer.clear();
    BatchTimeout = 0;
    if (FCurrentCommand != nullptr && !FCurrentCommand->Finished) {
        FCurrentCommand->Finished = true;
        FCurrentCommand->OK = false;
        CommandCompleted(true);
    } else {
        for (TCustomVEXOConnector* connector : AttachedConnectors()) {
            if (Attached->Contains(connector))
                connector->LinkFailed();
        }
        FinishCommand();
    }
}

void TInstrument::CloseTimeoutWait() {
    WaitShown = false;
    const TWaitHandle window = wf;
    wf = 0;
    if (window != 0)
        UiHooks().CloseWait(window);
}

void TInstrument::CheckTimeout() {
    TVEXOCommand* command = FCurrentCommand;
    if (!FBusy || command == nullptr || command->Finished)
        return;
    const double elapsed = (Clock() - LastCommandTime) * SecsPerDay;
    if (elapsed > command->Timeout && !SuspendTimeouts) {
        if (WaitShown)
            CloseTimeoutWait();
        LastReceivedCommandID = LastCommandID;
        command->SetResponse(QStringLiteral("!Time out"));
        command->OK = false;
        command->Finished = true;
        SetLastReceivedResponse(QStringLiteral("Time out"));
        SetLastResponseOK(false);
        FBusy = false;
        CommandCompleted(true);
        return;
    }
    if (WaitShown || elapsed <= WaitWindowDelaySeconds || command->Timeout <= WaitWindowMinimumTimeout ||
        !command->Response().isEmpty())
        return;
    if (command->Kind == ckReadFloors) {
        wf = UiHooks().ShowWait(QStringLiteral("Determining noise floors"), 0, wpNoise, false);
        WaitShown = true;
    } else if (command->Kind == ckSetEmissionON && !FHeatingUp) {
        FHeatingUp = true;
        wf = UiHooks().ShowWait(
            QStringLiteral("\rFilament pre-heating...\r\r\rPlease wait, this may take up to a minute..."),
            FilamentPreheatSeconds, wpFilament, false);
        WaitShown = true;
    }
}
