// Connecting and disconnecting TVexoConnection, and what the engine does with each event of
// its link: replies, time-outs, the head's restart notice, a lost or failed connection.
// The transports' own steps (opening the port, the TCP connect wait, framing) are the link's.
#include <QScopeGuard>
#include <QThread>

#include "engine/CommandCodes.h"
#include "engine/ElectrometerReadings.h"
#include "engine/MassControl.h"
#include "engine/vexoFAT.h"
#include "engine/vexoInterface.h"
#include "foundation/DelphiFormat.h"
#include "foundation/NumberText.h"
#include "foundation/StringUtils.h"
#include "foundation/UiHooks.h"

namespace {

const QString ConnectingText = QStringLiteral("Connecting to instrument");

QString RepliedBytes(const QByteArray& Data) {
    return Data.isEmpty() ? QStringLiteral("<OK, no data>") : BytesToHex(Data);
}

// Whether two targets name the same head: the link type, and the port number or the adapter's
// address that goes with it.
bool SameHead(const TLinkTarget& A, const TLinkTarget& B) {
    if (A.COMInstrument != B.COMInstrument) {
        return false;
    }
    return A.COMInstrument ? A.ComPortNumber == B.ComPortNumber : A.Host == B.Host && A.Port == B.Port;
}

}  // namespace

// The link counts only while it goes where the application points now: a link still up to the
// head chosen before answers nothing for the one chosen now.
bool TVexoConnection::InstrumentConnected() const {
    return VirtualMode() || (FLink->IsUp() && SameHead(FLinkTarget, ChosenTarget()));
}

void TVexoConnection::CloseStaleLink() {
    if (VirtualMode() || !FLink->IsUp() || SameHead(FLinkTarget, ChosenTarget())) {
        return;
    }
    FLink->Disconnect();
    Head.FAT->Clear();
}

QString TVexoConnection::CachedSerial() const {
    return VirtualMode() ? QStringLiteral("VIRTUAL") : Config.Serial;
}

void TVexoConnection::ConnectInstrument(bool Diagnostics) {
    if (Connecting) {
        return;
    }
    Head.RFTempLocked = false;
    FMassControl->LastMass = -1;
    Head.RFFrequency = 0;
    Head.RFTestStatus = rstsUnknown;
    Head.CurrentSampleRate = -1;
    Head.CurrentTGD.Clear();
    Head.Protocol = 0;
    Head.TemperatureTime = 0;
    if (VirtualMode()) {
        return;
    }

    Log(ConnectingText);
    Head.RawID.clear();
    Head.RawVersion.clear();
    Connecting = true;
    CloseStaleLink();
    // Whatever table the engine holds belongs to another head, or to the virtual instrument.
    Head.FAT->Clear();
    const auto done = qScopeGuard([this] {
        FReadings->Clear();
        FReadings->TempAutoSettle();
        Connecting = false;
        // Requests that arrived during the connect wait were only queued.
        if (FCommands.Count() > 0) {
            ProcessNextCommand();
        }
    });
    if (TVexoCommand* top = TopCommand()) {
        top->Progress = 10;
        SendProgressFeedback(ConnectingText);
    }

    FLinkTarget = ChosenTarget();
    const bool up = FLink->Connect(FLinkTarget);
    if (!up) {
        LogError(QStringLiteral("Connection failed"));
        return;
    }
    if (!Diagnostics) {
        return;
    }
    Log(QStringLiteral("Connection established"));
    Head.SetCal = true;
    if (Head.CurrentSampleRate == -1) {
        Head.CurrentSampleRate = 2;
    }
    if (Head.CurrentTGD.Turbo == 0) {
        Head.CurrentTGD.Default();
    }
    const TTurboGainDecimation& tgd = Head.CurrentTGD;
    FCommands.AddCommandsToTop(
        {QStringLiteral("READ SOFTVER"), QStringLiteral("READ ID"), QStringLiteral("SET AMP_GAIN 100M"),
         Format(QStringLiteral("SET TGD %d %d %d"), {int(tgd.Turbo), int(tgd.Gain), int(tgd.Decimation)}),
         QStringLiteral("READ TEMP"), QStringLiteral("READ EMISSION"), QStringLiteral("SET RF_GAIN HIGH"),
         QStringLiteral("SET SEM_VOLTAGE 0"), QStringLiteral("SET ADC_INPUT 0"),
         QStringLiteral("READ RF_TEMP"), QStringLiteral("READ RF_TEMP")},
        ConnectingText);
    // Unknown again, so that the SET TGD just queued is sent and not skipped as already set.
    Head.CurrentTGD.Clear();
    Connecting = false;
    ProcessNextCommand();
}

bool TVexoConnection::DisconnectInstrument(bool CheckEmission) {
    if (VirtualMode()) {
        return true;
    }
    if (!InstrumentConnected()) {
        CloseStaleLink();
        return true;
    }
    if (CheckEmission && !FLink->ClosingFailed()) {
        FCommands.AddCommand(QStringLiteral("READ EMISSION"));
        ProcessNextCommand();
        WaitCommands();
        if (Head.EmissionIsOn && !LastCommandFailed &&
            AskYesNo(QStringLiteral("Emission is ON, would you like to turn it off?"))) {
            FCommands.AddCommand(QStringLiteral("SET EMISSION 0 0"));
            ProcessNextCommand();
            WaitCommands();
        }
    }
    if (CheckEmission) {
        WaitCommands();
    }
    FLink->Disconnect();
    Head.FAT->Clear();
    return !FLink->IsUp();
}

void TVexoConnection::LinkReply(const QByteArray& Data, bool Intact, bool Nak, transport::CrcPolicy Policy) {
    TVexoCommand* command = TopCommand();
    if (command) {
        command->SetAnsiResponse(Data);
    }
    if (Nak) {
        LogError(QStringLiteral("<NAK>"));
    }
    if (Policy == transport::CrcPolicy::Unchecked && Nak) {
        // Over a trusted line the head meant it: the command fails without another attempt.
        FBusy = false;
        InCommand = false;
        if (command) {
            command->State = csFailed;
            FailCommand();
        }
        return;
    }
    const bool passed = Policy == transport::CrcPolicy::Unchecked || (Intact && !Nak);
    if (!passed && !(command && command->IgnoreError)) {
        if (command) {
            // What a damaged frame carries is no text to hand the client.
            command->SetResponse(QString());
        }
        LogError(QStringLiteral("*************************"));
        if (command) {
            LogError(Format(QStringLiteral("Command Failed: \"%s\" %s %s, attempt #%d"),
                            {command->FullCommand, IntToHex(command->CommandType, 2),
                             IntToHex(command->VexoCommandType, 2), command->Attempt}));
        }
        LogError(QStringLiteral("*************************"));
        if (command && command->State == csProcessing) {
            command->State = csFailed;
        }
        InCommand = false;
        FBusy = false;
        ProcessNextCommand();
        return;
    }
    LogDetail(RepliedBytes(Data), lcReplyBytes);
    FBusy = false;
    InCommand = false;
    ProcessResponse();
}

void TVexoConnection::LinkReplyTimeout() {
    if (TVexoCommand* command = TopCommand(); command && command->State == csProcessing) {
        command->State = csTimeout;
        command->SetResponse(QString());
    }
    InCommand = false;
    FBusy = false;
    ProcessNextCommand();
}

void TVexoConnection::LinkHeadReset() {
    LogError(QStringLiteral("Head Has Reset"));
    HeadResetTime = Now();
    TVexoCommand* command = TopCommand();
    const bool resetDone = InUserReset && InCommand && command && command->State == csProcessing &&
                           command->VexoCommandType == vexo::opReset;
    InCommand = false;
    FBusy = false;
    if (resetDone) {
        // The head restarts as the user asked: a head that says so before it acknowledges the
        // request (or instead of it) has carried it out. The recovery follows as after a reply.
        command->SetAnsiResponse({});
        ProcessResponse();
        return;
    }
    if (!InUserReset) {
        ResetRecovery();
    }
}

void TVexoConnection::LinkLost() {
    TVexoCommand* command = TopCommand();
    const bool waiting = command && command->State == csProcessing;
    InCommand = false;
    FBusy = false;
    Head.CurrentSampleRate = -1;
    Head.CurrentTGD.Clear();
    if (waiting) {
        LogError(QStringLiteral("Connection to instrument lost"));
        command->State = csFailed;
        FailCommand();
    }
}

void TVexoConnection::LinkError(const QString& Text) {
    LogError(QStringLiteral("Instrument socket error") + QStringLiteral(": ") + Text);
    TVexoCommand* command = TopCommand();
    if (command && command->State == csProcessing) {
        InCommand = false;
        FBusy = false;
        command->State = csFailed;
        FailCommand();
    }
}
