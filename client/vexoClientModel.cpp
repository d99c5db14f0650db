// The hub TInstrument: creation, what each completed command's reply changes in the
// instrument's values (emission, readings, temperatures, identity, versions, floors), the
// low-emission dialog, the warm-up warning, the link coming and going, the identity read from
// the settings document, and the client log.
#include <cmath>

#include "client/VEXOConnector.h"
#include "client/vexoClientGuards.h"
#include "client/vexoClientInstrument.h"
#include "client/vexoClientLog.h"
#include "foundation/DateTime.h"
#include "foundation/DelphiFormat.h"
#include "foundation/NumberText.h"
#include "foundation/Settings.h"
#include "foundation/StringUtils.h"
#include "foundation/UiHooks.h"
#include "foundation/xmlDocument.h"

namespace {

// The one instance that VexoInstrument returns. The destructor clears it only when it points at
// the instance being destroyed.
TInstrument* gVexoInstrument = nullptr;

// Below this filament monitor current (mA) with the emission on, the user is asked what to do;
// below the second the filament may be blown.
constexpr double LowEmissionCurrent = 1.0;
// This bound only picks the wording of the message; both wordings offer the same choices.
constexpr double VeryLowEmissionCurrent = 0.4;
constexpr int LowEmissionDialogSeconds = 30;
// After this many automatic restarts the dialog suggests the other filament.
constexpr int RetriesBeforeOtherFilament = 2;

// WarmUpCheck does nothing for protocol versions below this one.
constexpr int FirstProtocolWithRFLock = 7;
// WarmUpCheck compares this in minutes: a TDateTime difference, which is in days, is multiplied by
// MinsPerDay first.
constexpr double WarmUpWarningIntervalMinutes = 5;
constexpr int WarmUpWarningSeconds = 10;
constexpr int WrongSerialWarningSeconds = 10;
constexpr int EmissionFailedWarningSeconds = 20;

// Passed as the countdown text to every timed dialog in this file.
const QString ClosingCountdown = QStringLiteral("Closing in %d seconds");

// The first blank-separated field; the rest stays in `text`.
QString FirstField(QString& text) {
    return GetTokenChar(text, u' ');
}

}  // namespace

TInstrument* VexoInstrument() {
    return gVexoInstrument;
}

void SetVexoInstrument(TInstrument* Instrument) {
    gVexoInstrument = Instrument;
}

// Makes two internal connectors, a plain one and a pressure one. Both are bound to this instance,
// silent, and seize the instrument by themselves.
TInstrument::TInstrument(int ADBID)
    : TVexoSettingsOwner(ADBID)
    , FDBID(ADBID)
    , FCaches(std::make_unique<TInstrumentCaches>(*this))
    , FDispatch(std::make_unique<TDispatchArbiter>(*this))
    , FReceiver(std::make_unique<TReplyReceiver>(*this)) {
    FInternalConnector = std::make_unique<TCustomVEXOConnector>();
    FInternalConnector->SetName(QStringLiteral("Internal"));
    FPressureConnector = std::make_unique<TPressureConnector>();
    FPressureConnector->SetName(QStringLiteral("Internal.Pressure"));
    // The cast gives the braced list a single element type.
    for (TCustomVEXOConnector* connector :
         {FInternalConnector.get(), static_cast<TCustomVEXOConnector*>(FPressureConnector.get())}) {
        connector->SetInstrument(this);
        connector->Silent = true;
        connector->AutoSeize = true;
    }
}

// Teardown order: the receiver is stopped first, then the wait dialog is closed, then the
// connectors are detached and destroyed, and the current command is cleared last.
TInstrument::~TInstrument() {
    FReceiver->Stop();  // no deferred run may reach a destroyed instrument
    if (FDispatch->WaitShown())
        FDispatch->CloseTimeoutWait();
    // The program's class disconnects in its own destructor: a virtual call from here would not
    // reach it.
    FConnected = false;
    FDispatch->DetachAll();
    FInternalConnector.reset();
    FPressureConnector.reset();
    FDispatch->SetCurrentCommand(nullptr);
    if (gVexoInstrument == this)
        gVexoInstrument = nullptr;
}

// Also copies the flag to the connector that currently seizes the instrument, if there is one.
void TInstrument::SetLastResponseOK(bool Value) {
    FLastResponseOK = Value;
    if (TCustomVEXOConnector* seizer = SeizedBy())
        seizer->LastResponseOK = Value;
}

void TInstrument::InvalidateCache() {
    FHeatingUp = false;
    FValues.SetCurrentMass(0);
    SetCurrentError(QString());
}

// Resets the state that belongs to one connection. The serial mismatch may warn again, the version
// is checked again, and the emission retry count restarts at 0, so the low-emission dialog
// preselects its first choice again.
void TInstrument::PrepareConnect() {
    FValues.SetPrimaryClient(pcUnknown);
    FValues.SetHardwareConnected(true);
    FValues.SetLastConnectionFailed(false);
    FValues.SetTGDIsSet(false);
    FCaches->Clear();
    FWarnedWrongSerial = false;
    FCheckVersion = true;
    FValues.SetInstrumentStatusOK(false);
    FEmissionRetries = 0;
    InvalidateCache();
}

void TInstrument::PrepareDisconnect() {
    FConnected = false;
    FDispatch->ClearBusy();
    InvalidateCache();
    FValues.SetInstrumentStatusOK(false);
    FValues.SetTGDIsSet(false);
}

// FConnected is set before any command is sent. The client type is only sent over the text
// protocol; the status request and the floors type go out every time.
void TInstrument::LinkEstablished() {
    FConnected = true;
    FValues.SetStatusRetrieved(false);
    FReceiver->Reset();
    SetLastReceivedResponse(QString());
    FConnecting = false;
    if (!FValues.BinaryProtocol())
        FInternalConnector->SendCommand(QStringLiteral("SET CLIENT_TYPE TAMBERLY"), 30);
    FInternalConnector->GetInstrumentStatus(true);
    FInternalConnector->SendCommand(QStringLiteral("set FLOORS_TYPE MIN"), 30);
}

// The binary protocol flag and the serial-ignore flag are reset, so the next link detects both
// afresh.
void TInstrument::ConnectionLost() {
    FValues.SetBinaryProtocol(false);
    FIgnoreWrongSerial = false;
    // Not connected before the failure is reported: once its callbacks are over, the failure
    // moves the dispatch on, and a command they queued (a scan's "stop" that survived the abort)
    // must not go to the lost link. Neither may a command they queue connect again: the program
    // would take the lost link for a live one.
    FConnected = false;
    FDispatch->WhileLosingConnection([this] {
        TVEXOCommand* current = FDispatch->CurrentCommand();
        if (current != nullptr && !current->Finished) {
            current->OK = false;
            current->SetResponse(QStringLiteral("Connection lost"));
            FDispatch->FailCurrentCommand();
        }
        InvalidateCache();
        FValues.SetInstrumentStatusOK(false);
        FValues.SetStatusRetrieved(false);
        FDispatch->ClearBusy();
        // The seizers are copied first, so the loop does not walk SeizeList while Release runs on
        // its members.
        std::vector<TCustomVEXOConnector*> seizers;
        for (int i = 0; i < SeizeList().Count(); ++i)
            seizers.push_back(SeizeList().Items(i));
        for (TCustomVEXOConnector* connector : seizers) {
            // Only connectors that are still attached are released.
            if (Attached().Contains(connector))
                connector->Release(-1);
        }
        // The dispatch moves on only after the state above has been cleared.
        FDispatch->FinishCommand();
    });
}

// A null node leaves every value as it was. DualMassRange falls back to false when its sub-node is
// missing.
void TInstrument::Load(TxmlNode* node) {
    if (node == nullptr)
        return;
    FValues.Load(node);
    DualMassRange = node->SubNodeBoolValue(QStringLiteral("Dual_Mass_range"), false);
}

// The file name is computed once, from the first line. A session that starts at 23:50 therefore
// keeps writing into that day's file after midnight.
void TInstrument::Log(const QString& text) {
    if (!Settings().LogVexo)
        return;
    if (FLogFile == nullptr) {
        // The name is fixed by the first line. A log that cannot be opened is not tried again:
        // each attempt costs a 2-second wait on the main thread.
        if (!FLogFileName.isEmpty())
            return;
        FLogFileName = TClientLogFile::FileNameFor(Name(), Now());  // the calendar date, as people read it
        FLogFile = TClientLogFile::Open(FLogFileName);
        if (FLogFile == nullptr)
            return;
    }
    FLogFile->WriteLine(text);
}

// Callers pass in the value they already hold, so a failed read leaves it unchanged. For example,
// ckReadTemp passes the current temperature.
bool TInstrument::ReadReplyNumber(const QString& Text, double& Value) {
    if (TryStrToFloat(Text, Value, TransportFormat()))
        return true;
    // The engine always sends numbers that read; this one came damaged. The value stays as it
    // was and the dispatch goes on.
    Log(QStringLiteral("*** Exception: '%1' is not a valid floating point value").arg(Text));
    return false;
}

// Each command kind that changes the instrument's values is handled here; any other kind changes
// nothing.
void TInstrument::ApplyReplyRules(TVEXOCommand* Command) {
    switch (Command->Kind) {
    case ckReadEmission:
        ReadEmissionReply(Command);
        break;
    case ckReadElectrometer:
        ReadElectrometerValue(Command);
        break;
    case ckReadFilMonitor:
        ReadFilMonitorReply(Command);
        break;
    case ckReadTemp: {
        FValues.SetHardwareConnected(Command->OK);
        double temperature = FValues.Temperature();
        // Cached replies neither change the temperature nor refresh its read time. NoteRead runs
        // only after the number has been parsed.
        if (Command->OK && !Command->Cached && ReadReplyNumber(LastResponse(), temperature)) {
            FValues.SetTemperature(temperature);
            FCaches->NoteRead(ckReadTemp, Clock());
        }
        break;
    }
    case ckReadRFTemp:
        FValues.SetHardwareConnected(Command->OK);
        // A bare "OK" carries no value. Otherwise the reply is a number and then a flag, and the
        // flag counts as true only when it is exactly "1". For example, "41.5 1" gives 41.5 and
        // true, while "41.5 0" gives 41.5 and false.
        if (Command->OK && !Command->Cached && LastResponse() != QStringLiteral("OK")) {
            QString rest = LastResponse();
            double value = 0;
            if (ReadReplyNumber(FirstField(rest), value)) {
                FValues.SetRFTemperature(value, rest.trimmed() == QStringLiteral("1"));
                FCaches->NoteRead(ckReadRFTemp, Clock());
            }
        }
        break;
    case ckReadID:
        ReadIDReply(Command);
        break;
    case ckReadSoftVer:
        ReadSoftwareVersionReply();
        break;
    case ckReadFloors:
        ReadFloorsReply(Command);
        break;
    case ckSetEmissionON:
        // The heating-up flag is cleared whether or not the command succeeded. On failure the wait
        // dialog is closed before the warning, and a cached failure shows no warning at all.
        FHeatingUp = false;
        if (!Command->OK) {
            if (FDispatch->WaitShown())
                FDispatch->CloseTimeoutWait();
            if (!Command->Cached)
                TimedWarning(QStringLiteral("Emission failed!\r\n\r\n") + Command->Response(),
                             EmissionFailedWarningSeconds, ClosingCountdown);
        }
        break;
    case ckSetEmissionOFF:
        FValues.SetEmissionIsOn(false);
        break;
    // The ADC input is recorded only on success, while the TGD below is recorded whatever the
    // outcome.
    case ckSetADCInput:
        if (Command->OK)
            FValues.SetADCInput(Command->ADCInput);
        break;
    case ckSetTGD:
        FValues.SetCurrentTGD(Command->TGD);
        break;
    default:
        break;
    }
}

// A failed read stores -1 as the reading. Only the first field of the reply is used.
void TInstrument::ReadElectrometerValue(TVEXOCommand* Command) {
    if (!Command->OK) {
        FValues.SetLastReading(-1);
        return;
    }
    QString reply = Command->Response();
    double value = 0;
    if (ReadReplyNumber(FirstField(reply), value))
        FValues.SetLastReading(value);
}

// Cached replies change nothing here. A switch between on and off clears the set cache.
void TInstrument::ReadEmissionReply(TVEXOCommand* Command) {
    if (Command->Cached)
        return;
    if (Command->OK) {
        // The engine replies "ON " or "OFF ", the emission value and the filament.
        const bool on = LastResponse().toUpper().contains(QStringLiteral("ON"));
        if (on != FValues.EmissionIsOn())
            FCaches->SetCache().Clear();
        FValues.SetEmissionIsOn(on);
        QString rest = LastResponse();
        // The first two fields are dropped, and what is left is the filament. For example, "ON 2.5
        // 1" gives filament 1; the filament is only taken while the emission is on.
        FirstField(rest);
        FirstField(rest);
        rest = rest.trimmed();
        double filament = 0;
        if (on && TryStrToFloat(rest, filament, TransportFormat()))
            FValues.SetFilament(static_cast<int>(filament));
    }
    // This fallback also runs after a failed command. A filament of 0 becomes the first configured
    // filament.
    if (FValues.Filament() == 0 && !FValues.Filaments().isEmpty())
        FValues.SetFilament(FValues.Filaments().first());
}

// The sign of the current is dropped, and an unreadable reply counts as 0. With the emission on,
// that 0 is below 1.0 and opens the dialog. For example, "-0.35" becomes 0.35, which is under 0.4,
// so the dialog shows the "very low" wording. A current of at least 1.0 resets the retry count.
void TInstrument::ReadFilMonitorReply(TVEXOCommand* Command) {
    if (!Command->OK || Command->Cached)
        return;
    FCaches->NoteRead(ckReadFilMonitor, Clock());
    double current = 0;
    FValues.SetEmissionCurrent(TryStrToFloat(LastResponse(), current, TransportFormat()) ? std::fabs(current)
                                                                                         : 0);
    if (FValues.EmissionIsOn() && FValues.EmissionCurrent() < LowEmissionCurrent)
        LowEmissionDialog(Command);
    else if (FValues.EmissionIsOn())
        FEmissionRetries = 0;
}

// The choices list runs parallel to the texts, and the selected index is mapped back through it.
// Any index outside the list, such as one from a dialog that timed out, counts as chContinue.
void TInstrument::LowEmissionDialog(TVEXOCommand* Command) {
    enum TChoice { chTryAgain, chOtherFilament, chShutdown, chContinue };
    const double current = FValues.EmissionCurrent();
    const QString message =
        current < VeryLowEmissionCurrent
            ? Format(QStringLiteral("Emission current is very low (%0.3f), the filament may be blown."),
                     {current}, LocalFormat())
            : Format(QStringLiteral("Emission current is low (%0.3f)."), {current}, LocalFormat());
    // The guard lives to the end of the method, so it covers the dialog and the commands queued
    // after it.
    const TTimeoutsSuspended suspended(*FDispatch);

    QStringList texts{QStringLiteral("Try turning emission on again")};
    QList<TChoice> choices{chTryAgain};
    if (FValues.Filaments().size() > 1) {
        texts << QStringLiteral("Try turning emission on again, using the other filament.");
        choices << chOtherFilament;
    }
    texts << QStringLiteral("Shutdown emission completely") << QStringLiteral("Continue running like this");
    choices << chShutdown << chContinue;
    // After two retries index 1 is preselected. With two filaments that is "other filament"; with
    // one filament the list is try again, shutdown, continue, so index 1 is shutdown.
    const int preselected = FEmissionRetries >= RetriesBeforeOtherFilament ? 1 : 0;
    const int selected = UiHooks().RadioChoice(QStringLiteral("Emission"), message, texts, preselected,
                                               LowEmissionDialogSeconds);
    const TChoice choice = choices.value(selected, chContinue);
    switch (choice) {
    case chOtherFilament:
        FInternalConnector->EmissionOff();
        // The filament toggles between 1 and 2; any other value becomes 1.
        FValues.SetFilament(FValues.Filament() == 1 ? 2 : 1);
        FInternalConnector->EmissionOn(true);
        ++FEmissionRetries;
        break;
    case chTryAgain:
        FInternalConnector->EmissionOff();
        FInternalConnector->EmissionOn(true);
        ++FEmissionRetries;
        break;
    case chShutdown:
        // The switch-off must survive the abort that this failure causes.
        Command->OK = false;
        FInternalConnector->ImmunityToAbort = true;
        FInternalConnector->EmissionOff();
        FInternalConnector->ImmunityToAbort = false;
        break;
    case chContinue:
        break;
    }
}

// The first ID received is stored and the values are marked modified. A different ID later warns
// once per connection, never while FIgnoreWrongSerial is set, and FTimerDialog stays true while
// the dialog is open.
void TInstrument::ReadIDReply(TVEXOCommand* Command) {
    FValues.SetHardwareConnected(Command->OK);
    if (!Command->OK)
        return;  // a "!#" refusal has just said another client holds the head: that stands
    FValues.SetPrimaryClient(pcYes);
    if (FValues.Serial_Number().isEmpty()) {
        FValues.SetSerial_Number(LastResponse());
        FValues.SetModified(true);
    } else if (LastResponse() != FValues.Serial_Number() && !FWarnedWrongSerial && !FIgnoreWrongSerial) {
        FWarnedWrongSerial = true;
        FTimerDialog = true;
        TimedMessageDialog(Format(QStringLiteral("The connected instrument's ID (%s) is different from the "
                                                 "expected ID (%s)"),
                                  {LastResponse(), FValues.Serial_Number()}),
                           mtWarning, {mbOK}, mrOk, ClosingCountdown, WrongSerialWarningSeconds);
        FTimerDialog = false;
    }
}

// The reply is read whether or not the command succeeded, and the status then counts as retrieved.
void TInstrument::ReadSoftwareVersionReply() {
    FValues.ReadSoftwareVersion(LastResponse());
    FValues.SetStatusRetrieved(true);
}

// The reply has three fields: floor, overflow and range, such as "1e-12 2e-7 100". If any of the
// three fails to read, the floors stay as they were.
void TInstrument::ReadFloorsReply(TVEXOCommand* Command) {
    if (!Command->OK)
        return;
    QString rest = LastResponse();
    double floor = 0;
    double overflow = 0;
    double range = 0;
    const QString floorText = FirstField(rest);
    const QString overflowText = FirstField(rest);
    if (!ReadReplyNumber(floorText, floor) || !ReadReplyNumber(overflowText, overflow) ||
        !ReadReplyNumber(rest.trimmed(), range))
        return;
    FValues.SetFloors(floor, overflow, range);
}

// Runs only for electrometer reads and ASCAN, only from protocol 7 on, and only while the RF
// temperature is not locked.
void TInstrument::WarmUpCheck(TVEXOCommand* Command) {
    if (FValues.ProtocolVersion() < FirstProtocolWithRFLock ||
        (Command->Kind != ckReadElectrometer && Command->Kind != ckASCAN) || FValues.RFTemperatureLocked())
        return;
    const TDateTime now = Clock();
    // For example, 0.003 days times 1440 is 4.32 minutes, which is under 5, so no warning is
    // shown.
    if ((now - FLastRFTemperatureWarning) * MinsPerDay < WarmUpWarningIntervalMinutes)
        return;
    FLastRFTemperatureWarning = now;
    TimedWarning(QStringLiteral("Instrument is still warming up, readings may be off."), WarmUpWarningSeconds,
                 ClosingCountdown);
}
