// Model half of TInstrument: creation, what each completed command's reply changes in the
// instrument's values (emission, readings, temperatures, identity, versions, floors), the
// low-emission dialog, the warm-up warning, the link coming and going, the identity read from
// the settings document, and the client log.
#include <cmath>
#include <utility>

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

TInstrument* gVexoInstrument = nullptr;

// Below this filament monitor current (mA) with the emission on, the user is asked what to do;
// below the second the filament may be blown.
constexpr double LowEmissionCurrent = 1.0;
constexpr double VeryLowEmissionCurrent = 0.4;
constexpr int LowEmissionDialogSeconds = 30;
// After this many automatic restarts the dialog suggests the other filament.
constexpr int RetriesBeforeOtherFilament = 2;

constexpr int FirstProtocolWithRFLock = 7;
constexpr double WarmUpWarningIntervalMinutes = 5;
constexpr int WarmUpWarningSeconds = 10;
constexpr int WrongSerialWarningSeconds = 10;
constexpr int EmissionFailedWarningSeconds = 20;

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

TInstrument::TInstrument(int ADBID)
    : TVexoSettingsOwner(ADBID)
    , DBID(ADBID)
    , AmpSettings(std::make_unique<TAmpSettings>())
    , InletSettings(std::make_unique<TInletSettings>())
    , LensSettings(std::make_unique<TLensSettings>())
    , RFSettings(std::make_unique<TRFSettings>())
    , GainList(std::make_unique<TGainList>())
    , FCaches(std::make_unique<TInstrumentCaches>(*this))
    , FDispatch(std::make_unique<TDispatchArbiter>(*this))
    , FReceiver(std::make_unique<TReplyReceiver>(*this)) {
    PressureMultipliers.fill(1.0);
    PressureOffsets.fill(0.0);
    InternalConnector = std::make_unique<TCustomVEXOConnector>();
    InternalConnector->SetName(QStringLiteral("Internal"));
    PressureConnector = std::make_unique<TPressureConnector>();
    PressureConnector->SetName(QStringLiteral("Internal.Pressure"));
    for (TCustomVEXOConnector* connector :
         {InternalConnector.get(), static_cast<TCustomVEXOConnector*>(PressureConnector.get())}) {
        connector->SetInstrument(this);
        connector->Silent = true;
        connector->AutoSeize = true;
    }
}

TInstrument::~TInstrument() {
    FReceiver->Stop();  // no deferred run may reach a destroyed instrument
    if (FDispatch->WaitShown())
        FDispatch->CloseTimeoutWait();
    // The program's class disconnects in its own destructor: a virtual call from here would not
    // reach it.
    FConnected = false;
    FDispatch->DetachAll();
    InternalConnector.reset();
    PressureConnector.reset();
    FDispatch->SetCurrentCommand(nullptr);
    if (gVexoInstrument == this)
        gVexoInstrument = nullptr;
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

void TInstrument::ReadPrimaryClientDetails(const QString& text) {
    QString rest = text;
    ExtractLine(rest);
    PrimaryClientIP = ExtractLine(rest);
    PrimaryClientCommand = ExtractLine(rest);
}

void TInstrument::InvalidateCache() {
    FHeatingUp = false;
    CurrentMass = 0;
    SetCurrentError(QString());
}

void TInstrument::LinkEstablished() {
    FConnected = true;
    StatusRetrieved = false;
    FReceiver->Reset();
    SetLastReceivedResponse(QString());
    Connecting = false;
    if (!BinaryProtocol)
        InternalConnector->SendCommand(QStringLiteral("SET CLIENT_TYPE TAMBERLY"), 30);
    InternalConnector->GetInstrumentStatus(true);
    InternalConnector->SendCommand(QStringLiteral("set FLOORS_TYPE MIN"), 30);
}

void TInstrument::ConnectionLost() {
    BinaryProtocol = false;
    IgnoreWrongSerial = false;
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
        InstrumentStatusOK = false;
        StatusRetrieved = false;
        FDispatch->ClearBusy();
        std::vector<TCustomVEXOConnector*> seizers;
        for (int i = 0; i < SeizeList().Count(); ++i)
            seizers.push_back(SeizeList().Items(i));
        for (TCustomVEXOConnector* connector : seizers) {
            if (Attached().Contains(connector))
                connector->Release(-1);
        }
        FDispatch->FinishCommand();
    });
}

void TInstrument::Load(TxmlNode* node) {
    if (node == nullptr)
        return;
    Name = node->SubNodeValue(QStringLiteral("Name"));
    Serial_Number = node->SubNodeValue(QStringLiteral("Serial_Number"));
    Address = node->SubNodeValue(QStringLiteral("Address"));
    Port = node->SubNodeIntValue(QStringLiteral("Port"));
    MaxMass = node->SubNodeIntValue(QStringLiteral("Max_Mass"));
    Streams = node->SubNodeIntValue(QStringLiteral("Inlet_Streams"));
    const int fitted = node->SubNodeIntValue(QStringLiteral("Filaments"));
    for (const auto& [bit, filament] : {std::pair{1, 1}, std::pair{2, 2}}) {
        if ((fitted & bit) != 0 && !Filaments.contains(filament))
            Filaments.append(filament);
    }
    DualMassRange = node->SubNodeBoolValue(QStringLiteral("Dual_Mass_range"), false);
}

void TInstrument::Log(const QString& text) {
    if (!Settings().LogVexo)
        return;
    if (LogFile == nullptr) {
        // The name is fixed by the first line. A log that cannot be opened is not tried again:
        // each attempt costs a 2-second wait on the main thread.
        if (!LogFileName.isEmpty())
            return;
        LogFileName = TClientLogFile::FileNameFor(Name, Now());  // the calendar date, as people read it
        LogFile = TClientLogFile::Open(LogFileName);
        if (LogFile == nullptr)
            return;
    }
    LogFile->WriteLine(text);
}

bool TInstrument::ReadReplyNumber(const QString& Text, double& Value) {
    if (TryStrToFloat(Text, Value, TransportFormat()))
        return true;
    // The engine always sends numbers that read; this one came damaged. The value stays as it
    // was and the dispatch goes on.
    Log(QStringLiteral("*** Exception: '%1' is not a valid floating point value").arg(Text));
    return false;
}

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
    case ckReadTemp:
        HardwareConnected = Command->OK;
        if (Command->OK && !Command->Cached && ReadReplyNumber(LastResponse, Temperature))
            FCaches->NoteRead(ckReadTemp, Clock());
        break;
    case ckReadRFTemp:
        HardwareConnected = Command->OK;
        if (Command->OK && !Command->Cached && LastResponse != QStringLiteral("OK")) {
            QString rest = LastResponse;
            double value = 0;
            if (ReadReplyNumber(FirstField(rest), value)) {
                RFTemperature = value;
                RFTemperatureLocked = rest.trimmed() == QStringLiteral("1");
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
        EmissionIsOn = false;
        break;
    case ckSetADCInput:
        if (Command->OK)
            ADCInput = Command->ADCInput;
        break;
    case ckSetTGD:
        CurrentTGD = Command->TGD;
        TGDIsSet = true;
        break;
    default:
        break;
    }
}

void TInstrument::ReadElectrometerValue(TVEXOCommand* Command) {
    if (!Command->OK) {
        LastReading = -1;
        return;
    }
    QString reply = Command->Response();
    double value = 0;
    if (ReadReplyNumber(FirstField(reply), value))
        LastReading = value;
}

void TInstrument::ReadEmissionReply(TVEXOCommand* Command) {
    if (Command->Cached)
        return;
    if (Command->OK) {
        // The engine replies "ON " or "OFF ", the emission value and the filament.
        const bool on = LastResponse.toUpper().contains(QStringLiteral("ON"));
        if (on != EmissionIsOn)
            FCaches->SetCache().Clear();
        EmissionIsOn = on;
        QString rest = LastResponse;
        FirstField(rest);
        FirstField(rest);
        rest = rest.trimmed();
        double filament = 0;
        if (on && TryStrToFloat(rest, filament, TransportFormat()))
            Filament = static_cast<int>(filament);
    }
    if (Filament == 0 && !Filaments.isEmpty())
        Filament = Filaments.first();
}

void TInstrument::ReadFilMonitorReply(TVEXOCommand* Command) {
    if (!Command->OK || Command->Cached)
        return;
    FCaches->NoteRead(ckReadFilMonitor, Clock());
    double current = 0;
    EmissionCurrent = TryStrToFloat(LastResponse, current, TransportFormat()) ? std::fabs(current) : 0;
    if (EmissionIsOn && EmissionCurrent < LowEmissionCurrent)
        LowEmissionDialog(Command);
    else if (EmissionIsOn)
        EmissionRetries = 0;
}

void TInstrument::LowEmissionDialog(TVEXOCommand* Command) {
    enum TChoice { chTryAgain, chOtherFilament, chShutdown, chContinue };
    const QString message =
        EmissionCurrent < VeryLowEmissionCurrent
            ? Format(QStringLiteral("Emission current is very low (%0.3f), the filament may be blown."),
                     {EmissionCurrent}, LocalFormat())
            : Format(QStringLiteral("Emission current is low (%0.3f)."), {EmissionCurrent}, LocalFormat());
    const TTimeoutsSuspended suspended(*FDispatch);

    QStringList texts{QStringLiteral("Try turning emission on again")};
    QList<TChoice> choices{chTryAgain};
    if (Filaments.size() > 1) {
        texts << QStringLiteral("Try turning emission on again, using the other filament.");
        choices << chOtherFilament;
    }
    texts << QStringLiteral("Shutdown emission completely") << QStringLiteral("Continue running like this");
    choices << chShutdown << chContinue;
    const int preselected = EmissionRetries >= RetriesBeforeOtherFilament ? 1 : 0;
    const int selected = UiHooks().RadioChoice(QStringLiteral("Emission"), message, texts, preselected,
                                               LowEmissionDialogSeconds);
    const TChoice choice = choices.value(selected, chContinue);
    switch (choice) {
    case chOtherFilament:
        InternalConnector->EmissionOff();
        Filament = Filament == 1 ? 2 : 1;
        InternalConnector->EmissionOn(true);
        ++EmissionRetries;
        break;
    case chTryAgain:
        InternalConnector->EmissionOff();
        InternalConnector->EmissionOn(true);
        ++EmissionRetries;
        break;
    case chShutdown:
        // The switch-off must survive the abort that this failure causes.
        Command->OK = false;
        InternalConnector->ImmunityToAbort = true;
        InternalConnector->EmissionOff();
        InternalConnector->ImmunityToAbort = false;
        break;
    case chContinue:
        break;
    }
}

void TInstrument::ReadIDReply(TVEXOCommand* Command) {
    HardwareConnected = Command->OK;
    if (!Command->OK)
        return;  // a "!#" refusal has just said another client holds the head: that stands
    PrimaryClient = pcYes;
    if (Serial_Number.isEmpty()) {
        Serial_Number = LastResponse;
        Modified = true;
    } else if (LastResponse != Serial_Number && !WarnedWrongSerial && !IgnoreWrongSerial) {
        WarnedWrongSerial = true;
        TimerDialog = true;
        TimedMessageDialog(Format(QStringLiteral("The connected instrument's ID (%s) is different from the "
                                                 "expected ID (%s)"),
                                  {LastResponse, Serial_Number}),
                           mtWarning, {mbOK}, mrOk, ClosingCountdown, WrongSerialWarningSeconds);
        TimerDialog = false;
    }
}

void TInstrument::ReadSoftwareVersionReply() {
    Version = LastResponse;
    QString rest = Version;
    VexoServerVersion = ExtractLine(rest);
    SW_Version = rest.trimmed();
    ProtocolVersion = 0;
    const qsizetype colon = SW_Version.indexOf(u':');
    if (colon >= 0) {
        const QString after = SW_Version.mid(colon + 1).trimmed();
        qsizetype digits = 0;
        while (digits < after.size() && after[digits].isDigit())
            ++digits;
        ProtocolVersion = StrToIntDef(after.left(digits), 0);
    }
    Version = LastResponse;
    StatusRetrieved = true;
}

void TInstrument::ReadFloorsReply(TVEXOCommand* Command) {
    if (!Command->OK)
        return;
    QString rest = LastResponse;
    double floor = 0;
    double overflow = 0;
    double range = 0;
    const QString floorText = FirstField(rest);
    const QString overflowText = FirstField(rest);
    if (!ReadReplyNumber(floorText, floor) || !ReadReplyNumber(overflowText, overflow) ||
        !ReadReplyNumber(rest.trimmed(), range))
        return;
    NoiseFloorValue = floor;
    NoiseRange = range;
    // Kept just below the true overflow so that a saturated reading still compares as one.
    OverflowValue = overflow - (overflow - floor) / 10000000.0;
}

void TInstrument::WarmUpCheck(TVEXOCommand* Command) {
    if (ProtocolVersion < FirstProtocolWithRFLock ||
        (Command->Kind != ckReadElectrometer && Command->Kind != ckASCAN) || RFTemperatureLocked)
        return;
    const TDateTime now = Clock();
    if ((now - LastRFTemperatureWarning) * MinsPerDay < WarmUpWarningIntervalMinutes)
        return;
    LastRFTemperatureWarning = now;
    TimedWarning(QStringLiteral("Instrument is still warming up, readings may be off."), WarmUpWarningSeconds,
                 ClosingCountdown);
}
