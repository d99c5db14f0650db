// The client's model of the one instrument the program works with, shared by every connector.
// TInstrument is the hub; its collaborators each own their state:
//   TDispatchArbiter (vexoClientDispatch.*)  which connector may send, the one-command-at-a-time
//                                            loop, the completion step, time-outs;
//   TReplyReceiver (vexoClientReceive.*)     collects the replies, splits and matches them;
//   TInstrumentCaches (vexoClientCaches.*)   the set and read caches and their ageing;
//   TInstrumentValues (vexoClientValues.*)   the instrument's values: identity, target, live
//                                            status, settings objects and the outcome texts;
//   the model (vexoClientModel.cpp)          the hub itself: its reply rules turn each reply
//                                            into the values and ask the user what to do when
//                                            the emission current is low; the link coming and
//                                            going; the client log.
// The hub keeps the documented names of the values and of the dispatch state as accessors:
// others read them on the hub (Instrument.Temperature()) and change the values through the
// value model's operations (Instrument.Values().SetTarget(...)). The hub's own working state is
// private.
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
#include <utility>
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
#include "client/vexoClientValues.h"
#include "foundation/DateTime.h"
#include "foundation/UiHooks.h"
#include "foundation/kzTypes.h"

class TxmlNode;
class TPressureConnector;
class TClientLogFile;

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

    // ---- The instrument's values ----
    TInstrumentValues& Values() { return FValues; }
    const TInstrumentValues& Values() const { return FValues; }
    TAmpSettings* AmpSettings() const { return FValues.AmpSettings(); }
    TInletSettings* InletSettings() const { return FValues.InletSettings(); }
    TLensSettings* LensSettings() const { return FValues.LensSettings(); }
    TRFSettings* RFSettings() const { return FValues.RFSettings(); }
    TGainList* GainList() const { return FValues.GainList(); }
    // Identity.
    const QString& Name() const { return FValues.Name(); }
    const QString& Serial_Number() const { return FValues.Serial_Number(); }
    int ProtocolVersion() const { return FValues.ProtocolVersion(); }
    int TypeID() const { return FValues.TypeID(); }
    int MaxMass() const { return FValues.MaxMass(); }
    int Streams() const { return FValues.Streams(); }
    const QList<int>& Filaments() const { return FValues.Filaments(); }
    const QString& Version() const { return FValues.Version(); }
    const QString& SW_Version() const { return FValues.SW_Version(); }
    const QString& VexoServerVersion() const { return FValues.VexoServerVersion(); }
    const std::array<double, 8>& PressureMultipliers() const { return FValues.PressureMultipliers(); }
    const std::array<double, 8>& PressureOffsets() const { return FValues.PressureOffsets(); }
    bool Modified() const { return FValues.Modified(); }
    // Target.
    const QString& Address() const { return FValues.Address(); }
    int Port() const { return FValues.Port(); }
    bool USB() const { return FValues.USB(); }
    bool BinaryProtocol() const { return FValues.BinaryProtocol(); }
    // Live status.
    int Filament() const { return FValues.Filament(); }
    double Temperature() const { return FValues.Temperature(); }
    double RFTemperature() const { return FValues.RFTemperature(); }
    bool RFTemperatureLocked() const { return FValues.RFTemperatureLocked(); }
    bool EmissionIsOn() const { return FValues.EmissionIsOn(); }
    double EmissionCurrent() const { return FValues.EmissionCurrent(); }
    double CurrentMass() const { return FValues.CurrentMass(); }
    double LastReading() const { return FValues.LastReading(); }
    double TotalPressure() const { return FValues.TotalPressure(); }
    bool HardwareConnected() const { return FValues.HardwareConnected(); }
    bool InstrumentStatusOK() const { return FValues.InstrumentStatusOK(); }
    bool StatusRetrieved() const { return FValues.StatusRetrieved(); }
    int ADCInput() const { return FValues.ADCInput(); }
    const client::TTurboGainDecimation& CurrentTGD() const { return FValues.CurrentTGD(); }
    bool TGDIsSet() const { return FValues.TGDIsSet(); }
    TVexoUnits CurrentUnits() const { return FValues.CurrentUnits(); }
    double OverflowValue() const { return FValues.OverflowValue(); }
    double NoiseFloorValue() const { return FValues.NoiseFloorValue(); }
    double NoiseRange() const { return FValues.NoiseRange(); }
    TPrimaryClient PrimaryClient() const { return FValues.PrimaryClient(); }
    const QString& PrimaryClientIP() const { return FValues.PrimaryClientIP(); }
    const QString& PrimaryClientCommand() const { return FValues.PrimaryClientCommand(); }
    double MassOffsetFactor() const { return FValues.MassOffsetFactor(); }
    TDateTime SEMCalibrationTime() const { return FValues.SEMCalibrationTime(); }
    double LastSEMVoltage() const { return FValues.LastSEMVoltage(); }
    const QString& LastPressureAlignment() const { return FValues.LastPressureAlignment(); }
    const QString& LastGainAlignment() const { return FValues.LastGainAlignment(); }
    const QString& LastDCAlignment() const { return FValues.LastDCAlignment(); }
    int Stream() const { return FValues.Stream(); }
    TDateTime LastAscanTime() const { return FValues.LastAscanTime(); }
    int LastAScanReadings() const { return FValues.LastAScanReadings(); }
    int AScanCurrentIndex() const { return FValues.AScanCurrentIndex(); }
    // The outcome of the last reply and of the last connection.
    const QString& LastError() const { return FValues.LastError(); }
    const QString& LastResponse() const { return FValues.LastResponse(); }
    const QString& CurrentError() const { return FValues.CurrentError(); }
    const QString& LastReceivedResponse() const { return FValues.LastReceivedResponse(); }
    const QString& LastConnectionExplanation() const { return FValues.LastConnectionExplanation(); }
    bool LastConnectionFailed() const { return FValues.LastConnectionFailed(); }
    bool ConnectionErrorDialog() const { return FValues.ConnectionErrorDialog(); }

    // ---- The hub's own state ----
    int DBID() const { return FDBID; }
    bool Deleted() const { return FDeleted; }
    // Set at connect; nothing reads it.
    bool CheckVersion() const { return FCheckVersion; }
    // A connection is being made: seizing does not connect again and USB data is accepted.
    bool Connecting() const { return FConnecting; }
    void SetConnecting(bool Value) { FConnecting = Value; }
    // Automatic emission restarts since the last good emission reading.
    int EmissionRetries() const { return FEmissionRetries; }
    void SetEmissionRetries(int Value) { FEmissionRetries = Value; }
    // The wrong-serial warning was shown since the last connect; TimerDialog while it is open.
    bool WarnedWrongSerial() const { return FWarnedWrongSerial; }
    void SetWarnedWrongSerial(bool Value) { FWarnedWrongSerial = Value; }
    bool TimerDialog() const { return FTimerDialog; }
    // Suppresses the wrong-serial warning until the connection is lost.
    bool IgnoreWrongSerial() const { return FIgnoreWrongSerial; }
    void SetIgnoreWrongSerial(bool Value) { FIgnoreWrongSerial = Value; }
    TDateTime LastRFTemperatureWarning() const { return FLastRFTemperatureWarning; }
    // The client log's file; empty until the first line is written.
    const QString& LogFileName() const { return FLogFileName; }
    // The open client log; created with the first line written.
    TClientLogFile* LogFile() const { return FLogFile.get(); }
    // The instrument's own connectors, named "Internal" and "Internal.Pressure".
    TCustomVEXOConnector* InternalConnector() const { return FInternalConnector.get(); }
    TPressureConnector* PressureConnector() const { return FPressureConnector.get(); }

    // The time source of every time stamp and age the instrument judges; tests replace it. It
    // never jumps and costs no time-zone look-up (see vexoClientClock.h).
    TDateTime Clock() const { return FClock(); }
    void SetClock(std::function<TDateTime()> Value) { FClock = std::move(Value); }

    // At connect: the link state and the values the last connection left are reset.
    void PrepareConnect();
    // At disconnect: not connected, no reply awaited, the status reads forgotten.
    void PrepareDisconnect();

    // ---- Properties ----
    bool Connected() const { return FConnected; }
    // The link is up or down, without the status reads of LinkEstablished or the failure
    // handling of ConnectionLost: the program's Connect and Disconnect mark it so.
    void SetConnected(bool Value) { FConnected = Value; }
    bool HeatingUp() const { return FHeatingUp; }
    void SetHeatingUp(bool Value) { FHeatingUp = Value; }
    // A non-empty text also becomes LastError.
    void SetCurrentError(const QString& Value) { FValues.SetCurrentError(Value); }
    // Also sets LastResponse.
    void SetLastReceivedResponse(const QString& Value) { FValues.SetLastReceivedResponse(Value); }
    bool LastResponseOK() const { return FLastResponseOK; }
    // Also sets LastResponseOK of the seizing connector.
    void SetLastResponseOK(bool Value);
    void SetLastResponse(const QString& Value) { FValues.SetLastResponse(Value); }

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
    int BatchCounter() const { return FDispatch->BatchCounter(); }
    int iBatchCommand() const { return FDispatch->iBatchCommand(); }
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

    TInstrumentValues FValues;
    int FDBID = 0;
    bool FDeleted = false;
    bool FCheckVersion = false;
    bool FConnecting = false;
    int FEmissionRetries = 0;
    bool FWarnedWrongSerial = false;
    bool FTimerDialog = false;
    bool FIgnoreWrongSerial = false;
    TDateTime FLastRFTemperatureWarning = 0;
    QString FLogFileName;
    std::unique_ptr<TClientLogFile> FLogFile;
    std::unique_ptr<TCustomVEXOConnector> FInternalConnector;
    std::unique_ptr<TPressureConnector> FPressureConnector;
    std::function<TDateTime()> FClock = &client::MonotonicNow;
    bool FLastResponseOK = false;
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
