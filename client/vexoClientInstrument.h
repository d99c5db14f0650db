// The client's model of the one instrument the program works with, shared by every connector.
// TInstrument is the hub; its collaborators each own their state:
//   TDispatchArbiter (vexoClientDispatch.*)  which connector may send, the one-command-at-a-time
//                                            loop, the completion step, time-outs;
//   TReplyReceiver (vexoClientReceive.*)     collects the replies, splits and matches them;
//   TInstrumentCaches (vexoClientCaches.*)   the set and read caches and their ageing;
//   the model (vexoClientModel.cpp)          turns each reply into the instrument's values and
//                                            asks the user what to do when the emission current
//                                            is low.
// The hub keeps the documented names of the dispatch state as accessors.
//
// Where event loops nest, and what guards each. Everything runs on the main thread, but these
// places process messages while the client is in the middle of something, so a reply, a
// time-out tick or a user's click can re-enter the instrument:
//   - TCustomVEXOConnector::WaitFor polls the event loop until its connector is released;
//     any reply, completion and dispatch runs inside it.
//   - The modal dialogs of the reply rules: the low-emission radio choice (LowEmissionDialog),
//     the wrong-serial warning (TimedMessageDialog) and the emission-failed and warm-up warnings
//     (TimedWarning). They run inside the completion step, that is inside DataReceived.
//   - The wait windows of CheckTimeout (pre-heating, noise floors) are not modal and add no
//     loop of their own.
//   - The client log's second attempt to open its file sleeps 2 seconds on the main thread
//     without processing messages; nothing re-enters there.
// The guards. Those that cover a scope use the one idiom of vexoClientGuards.h (the scope
// raises, its end restores, also when an exception passes):
//   - TReplyReceiver FInClientRead (TRaisedFlag): a piece that arrives while DataReceived is parsing (from a
//     dialog's loop) is only appended; the running parse, or a deferred re-run, takes it.
//   - TReplyReceiver FProcessingResponse, a state rather than a scope: raised around a parse
//     and kept raised while frames of the piece remain, so that the callbacks of the earlier
//     frames dispatch nothing; pieces met meanwhile are parsed later from the event loop
//     (ScheduleProcessReceivedBuffer). Damaged text lowers it (RecoverFromDamagedData).
//   - TDispatchArbiter FCompletionDepth (TDepthGuard): no command goes out between a reply and
//     the callbacks it causes; the outermost completion moves the dispatch on.
//   - TDispatchArbiter FInNextCommand (TRaisedFlag): the send loop is not entered again from a
//     callback of a command it answered locally.
//   - TDispatchArbiter FLosingConnection (TRaisedFlag, WhileLosingConnection): nothing connects
//     again from the callbacks that report a lost link.
//   - TTimeoutsSuspended: the current command does not time out while the low-emission dialog
//     waits for the user.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "client/MassRecords.h"
#include "client/SettingsLists.h"
#include "client/VEXOSettings.h"
#include "client/kzVexoUnits.h"
#include "client/vexoClientCaches.h"
#include "client/vexoClientClock.h"
#include "client/vexoClientCommand.h"
#include "client/vexoClientConnector.h"
#include "client/vexoClientDispatch.h"
#include "client/vexoClientReceive.h"
#include "foundation/DateTime.h"
#include "foundation/UiHooks.h"
#include "foundation/kzTypes.h"

class TxmlNode;
class TPressureConnector;
class TClientLogFile;

enum TPrimaryClient { pcUnknown, pcYes, pcNo };

class TInstrument : public TVexoSettingsOwner {
public:
    explicit TInstrument(int ADBID);
    ~TInstrument() override;
    TInstrument(const TInstrument&) = delete;
    TInstrument& operator=(const TInstrument&) = delete;

    // ---- Virtual operations, implemented by the program's instrument class ----
    // Delivers one wire text ("12:READ TEMP") to the engine.
    virtual void SendText(const QString& /*text*/) {}
    // Called when a connector seizes the instrument while it is not connected.
    virtual void Connect() {}
    // Called when the last connector detaches while connected.
    virtual void Disconnect() {}

    // ---- Collaborators, each owning its state ----
    TDispatchArbiter& Dispatch() { return *FDispatch; }
    const TDispatchArbiter& Dispatch() const { return *FDispatch; }
    TReplyReceiver& Receiver() { return *FReceiver; }
    const TReplyReceiver& Receiver() const { return *FReceiver; }
    TInstrumentCaches& Caches() { return *FCaches; }
    const TInstrumentCaches& Caches() const { return *FCaches; }

    // ---- Fields of the model, in the system's order ----
    bool CheckVersion = false;
    bool Connecting = false;
    int EmissionRetries = 0;
    int ADCInput = 0;
    int BatchCounter = 0;
    int iBatchCommand = 0;
    int FStream = 0;
    QString LastPressureAlignment;
    QString LastGainAlignment;
    QString LastDCAlignment;
    double LastSEMVoltage = 0;
    bool WarnedWrongSerial = false;
    bool TimerDialog = false;
    QString Name;
    QString Serial_Number;
    int ProtocolVersion = 0;
    int TypeID = 0;
    int MaxMass = 500;
    int Streams = 0;
    std::array<double, 8> PressureMultipliers{};
    std::array<double, 8> PressureOffsets{};
    QString PrimaryClientIP;
    QString PrimaryClientCommand;
    QString VexoServerVersion;
    QString LastError;
    QString Address;
    int Filament = 1;
    int DBID = 0;
    int Port = 0;
    bool RFTemperatureLocked = false;
    bool Deleted = false;
    double Temperature = 0;
    double RFTemperature = 0;
    // From the filament monitor; -1 while unknown, after an emission switch.
    double EmissionCurrent = 0;
    double CurrentMass = 0;
    double MassOffsetFactor = 0;
    TDateTime SEMCalibrationTime = 0;
    QString Version;
    QString SW_Version;
    QString LastResponse;
    QString LastConnectionExplanation;
    QString LogFileName;
    // DualMassRange is the settings owner's.
    bool IgnoreWrongSerial = false;
    bool HardwareConnected = true;
    QList<int> Filaments;
    std::unique_ptr<TAmpSettings> AmpSettings;
    std::unique_ptr<TInletSettings> InletSettings;
    std::unique_ptr<TLensSettings> LensSettings;
    std::unique_ptr<TRFSettings> RFSettings;
    std::unique_ptr<TGainList> GainList;
    double OverflowValue = 0;
    double NoiseFloorValue = 0;
    double NoiseRange = 0;
    TVexoUnits CurrentUnits = iuUnknown;
    bool InstrumentStatusOK = false;
    bool EmissionIsOn = false;
    // The open client log; created with the first line written.
    std::unique_ptr<TClientLogFile> LogFile;
    bool StatusRetrieved = false;
    TPrimaryClient PrimaryClient = pcUnknown;
    TDateTime LastRFTemperatureWarning = 0;
    TDateTime LastAscanTime = 0;
    int LastAScanReadings = 0;
    int AScanCurrentIndex = 0;
    std::unique_ptr<TCustomVEXOConnector> InternalConnector;
    std::unique_ptr<TPressureConnector> PressureConnector;
    bool TGDIsSet = false;
    bool Modified = true;
    bool LastConnectionFailed = false;
    bool ConnectionErrorDialog = true;
    double LastReading = 0;
    double TotalPressure = 0;
    client::TTurboGainDecimation CurrentTGD;
    bool USB = false;
    bool BinaryProtocol = false;

    // The time source of every time stamp and age the instrument judges; tests replace it. It
    // never jumps and costs no time-zone look-up (see vexoClientClock.h).
    std::function<TDateTime()> Clock = &client::MonotonicNow;

    // ---- Properties ----
    bool Connected() const { return FConnected; }
    // The link is up or down, without the status reads of LinkEstablished or the failure
    // handling of ConnectionLost: the program's Connect and Disconnect mark it so.
    void SetConnected(bool Value) { FConnected = Value; }
    bool HeatingUp() const { return FHeatingUp; }
    void SetHeatingUp(bool Value) { FHeatingUp = Value; }
    const QString& CurrentError() const { return FCurrentError; }
    // A non-empty text also becomes LastError.
    void SetCurrentError(const QString& Value);
    const QString& LastReceivedResponse() const { return FLastReceivedResponse; }
    // Also sets LastResponse.
    void SetLastReceivedResponse(const QString& Value);
    bool LastResponseOK() const { return FLastResponseOK; }
    // Also sets LastResponseOK of the seizing connector.
    void SetLastResponseOK(bool Value);
    void SetLastResponse(const QString& Value) { LastResponse = Value; }

    // ---- The dispatch state under its documented names ----
    TVEXOConnectors& TempConnectors() const { return FDispatch->TempConnectors(); }
    TVEXOConnectors& Attached() const { return FDispatch->Attached(); }
    TVEXOConnectors& SeizeList() const { return FDispatch->SeizeList(); }
    bool Busy() const { return FDispatch->Busy(); }
    bool InNextCommand() const { return FDispatch->InNextCommand(); }
    TVEXOCommand* CurrentCommand() const { return FDispatch->CurrentCommand(); }
    TCustomVEXOConnector* SeizedBy() const { return FDispatch->SeizedBy(); }
    TInstrumentState State() const { return FDispatch->State(); }
    int LastCommandID() const { return FDispatch->LastCommandID(); }
    const QString& LastCommand() const { return FDispatch->LastCommand(); }
    TDateTime LastCommandTime() const { return FDispatch->LastCommandTime(); }
    bool CommandAborted() const { return FDispatch->CommandAborted(); }
    bool Paused() const { return FDispatch->Paused(); }
    bool SuspendTimeouts() const { return FDispatch->SuspendTimeouts(); }
    bool WaitShown() const { return FDispatch->WaitShown(); }
    const QString& BatchBuffer() const { return FDispatch->BatchBuffer(); }
    int BatchTimeout() const { return FDispatch->BatchTimeout(); }
    // The receiving state.
    bool ProcessingResponse() const { return FReceiver->ProcessingResponse(); }
    bool InClientRead() const { return FReceiver->InClientRead(); }
    const QByteArray& ReceivedBuffer() const { return FReceiver->ReceivedBuffer(); }
    int LastReceivedCommandID() const { return FReceiver->LastReceivedCommandID(); }
    TDateTime LastResponseTime() const { return FReceiver->LastResponseTime(); }
    // The caches.
    TNameValueList& slSetCache() { return FCaches->SetCache(); }
    TNameValueList& slGetCache() { return FCaches->GetCache(); }
    TDateTime LastFilMonitorRead() const { return FCaches->LastFilMonitorRead(); }
    TDateTime LastReadTemp() const { return FCaches->LastReadTemp(); }
    TDateTime LastReadRFTemp() const { return FCaches->LastReadRFTemp(); }

    // ---- Dispatch ----
    void Attach(TCustomVEXOConnector* Connector) { FDispatch->Attach(Connector); }
    void Detach(TCustomVEXOConnector* Connector) { FDispatch->Detach(Connector); }
    void Seize(TCustomVEXOConnector* Connector) { FDispatch->Seize(Connector); }
    void Release(TCustomVEXOConnector* Connector) { FDispatch->Release(Connector); }
    void ReadyForNextConnector() { FDispatch->ReadyForNextConnector(); }
    void NextCommand() { FDispatch->NextCommand(); }
    void SendCommand(TVEXOCommand* Command) { FDispatch->SendCommand(Command); }
    // See TReplyReceiver::DataReceived.
    void DataReceived(const QByteArray& NewData) { FReceiver->DataReceived(NewData); }
    // Once a second, from the application's timer.
    void CheckTimeout() { FDispatch->CheckTimeout(); }
    void AbortCommand() { FDispatch->AbortCommand(); }
    void SetCurrentCommand(TVEXOCommand* Value) { FDispatch->SetCurrentCommand(Value); }
    // Fails the current command, or reports a link failure when there is none.
    void FailCurrentCommand() { FDispatch->FailCurrentCommand(); }

    // ---- Model ----
    void LinkEstablished();
    void InvalidateCache();
    void ConnectionLost();
    // The identity from the "Instrument" element of the settings document.
    void Load(TxmlNode* node);
    // One line of the client log (only with the LogVexo setting on).
    void Log(const QString& text);

private:
    // The collaborators call the model's reply rules from their steps.
    friend class TDispatchArbiter;
    friend class TReplyReceiver;

    // The reply rules of each kind, applied before any connector is called back.
    void ApplyReplyRules(TVEXOCommand* Command);
    // LastReading from the first blank-separated field of a reading's reply.
    void ReadElectrometerValue(TVEXOCommand* Command);
    // The reply as a number in the transport format; false (and a log line) when it is none.
    bool ReadReplyNumber(const QString& Text, double& Value);
    void ReadEmissionReply(TVEXOCommand* Command);
    void ReadFilMonitorReply(TVEXOCommand* Command);
    void LowEmissionDialog(TVEXOCommand* Command);
    void ReadIDReply(TVEXOCommand* Command);
    void ReadSoftwareVersionReply();
    void ReadFloorsReply(TVEXOCommand* Command);
    void WarmUpCheck(TVEXOCommand* Command);
    void ReadPrimaryClientDetails(const QString& text);

    QString FCurrentError;
    bool FLastResponseOK = false;
    QString FLastReceivedResponse;
    bool FConnected = false;
    bool FHeatingUp = false;
    std::unique_ptr<TInstrumentCaches> FCaches;
    std::unique_ptr<TDispatchArbiter> FDispatch;
    std::unique_ptr<TReplyReceiver> FReceiver;
};

// The one instrument of the program, for the USB event handler and the problem reports; set
// by the program when it creates its instrument, nil otherwise.
TInstrument* VexoInstrument();
void SetVexoInstrument(TInstrument* Instrument);
