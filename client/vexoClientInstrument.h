// The client's model of the one instrument the program works with, shared by every connector.
// Its dispatch half (vexoClientDispatch.cpp, vexoClientReceive.cpp) decides which connector may
// send, sends the head of that connector's queue with a short wire identifier, answers what it
// can from its caches, matches the replies and enforces time-outs. Its model half
// (vexoClientModel.cpp) turns each reply into the instrument's values and asks the user what to
// do when the emission current is low.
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
#include "client/vexoClientCommand.h"
#include "client/vexoClientConnector.h"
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

    // ---- Fields, in the system's order (dispatch state first) ----
    QString BatchBuffer;
    QString FCurrentError;
    int BatchTimeout = 0;
    bool FInClientRead = false;
    bool FLastResponseOK = false;
    QString FLastReceivedResponse;
    bool CheckVersion = false;
    bool FProcessingResponse = false;
    bool Connecting = false;
    bool FConnected = false;
    bool FBusy = false;
    std::unique_ptr<TVEXOConnectors> TempConnectors;
    std::unique_ptr<TVEXOConnectors> Attached;
    std::unique_ptr<TVEXOConnectors> SeizeList;
    int EmissionRetries = 0;
    int ADCInput = 0;
    int BatchCounter = 0;
    int iBatchCommand = 0;
    int FStream = 0;
    QString LastPressureAlignment;
    QString LastGainAlignment;
    QString LastDCAlignment;
    double LastSEMVoltage = 0;
    bool InNextCommand = false;
    bool WarnedWrongSerial = false;
    bool FHeatingUp = false;
    bool TimerDialog = false;
    // The non-modal wait window CheckTimeout opened; 0 when none.
    TWaitHandle wf = 0;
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
    QString LastCommand;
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
    QByteArray ReceivedBuffer;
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
    bool CommandAborted = false;
    bool StatusRetrieved = false;
    TPrimaryClient PrimaryClient = pcUnknown;
    TDateTime LastFilMonitorRead = 0;
    TDateTime LastReadTemp = 0;
    TDateTime LastReadRFTemp = 0;
    TDateTime LastRFTemperatureWarning = 0;
    TDateTime LastCommandTime = 0;
    TDateTime LastResponseTime = 0;
    TDateTime LastAscanTime = 0;
    int LastAScanReadings = 0;
    int AScanCurrentIndex = 0;
    int LastReceivedCommandID = 0;
    int LastCommandID = 0;
    TVEXOCommand* FCurrentCommand = nullptr;
    std::unique_ptr<TCustomVEXOConnector> InternalConnector;
    std::unique_ptr<TPressureConnector> PressureConnector;
    TNameValueList slSetCache;
    TNameValueList slGetCache;
    bool TGDIsSet = false;
    bool Modified = true;
    bool LastConnectionFailed = false;
    bool ConnectionErrorDialog = true;
    bool WaitShown = false;
    bool SuspendTimeouts = false;
    // When true nothing is dispatched; no operation of the client sets it.
    bool Paused = false;
    double LastReading = 0;
    double TotalPressure = 0;
    client::TTurboGainDecimation CurrentTGD;
    bool USB = false;
    bool BinaryProtocol = false;

    // The time source of every time stamp and age the instrument judges; tests replace it.
    std::function<TDateTime()> Clock = &Now;

    // ---- Properties ----
    bool Connected() const { return FConnected; }
    bool HeatingUp() const { return FHeatingUp; }
    void SetHeatingUp(bool Value) { FHeatingUp = Value; }
    bool Busy() const { return FBusy; }
    bool ProcessingResponse() const { return FProcessingResponse; }
    bool InClientRead() const { return FInClientRead; }
    TVEXOCommand* CurrentCommand() const { return FCurrentCommand; }
    const QString& CurrentError() const { return FCurrentError; }
    // A non-empty text also becomes LastError.
    void SetCurrentError(const QString& Value);
    const QString& LastReceivedResponse() const { return FLastReceivedResponse; }
    // Also sets LastResponse.
    void SetLastReceivedResponse(const QString& Value);
    bool LastResponseOK() const { return FLastResponseOK; }
    // Also sets LastResponseOK of the seizing connector.
    void SetLastResponseOK(bool Value);
    // The first connector of SeizeList when it is seized, else nil.
    TCustomVEXOConnector* SeizedBy() const;
    TInstrumentState State() const;

    // ---- Dispatch ----
    void Attach(TCustomVEXOConnector* Connector);
    void Detach(TCustomVEXOConnector* Connector);
    void Seize(TCustomVEXOConnector* Connector);
    void Release(TCustomVEXOConnector* Connector);
    void ReadyForNextConnector();
    void NextCommand();
    void SendCommand(TVEXOCommand* Command);
    // Every piece of text that comes back from the engine (or the USB head), whole frames, parts
    // of one or several. Damaged text (an identifier or a binary message that does not read)
    // is logged, fails the command that waited for it, leaves the receiving state free, and is
    // then raised as the system's error for the caller to log or ignore.
    void DataReceived(const QByteArray& NewData);
    // Once a second, from the application's timer.
    void CheckTimeout();
    void AbortCommand();
    void SetCurrentCommand(TVEXOCommand* Value);
    // Fails the current command, or reports a link failure when there is none.
    void FailCurrentCommand();

    // ---- Model ----
    void LinkEstablished();
    void InvalidateCache();
    void ConnectionLost();
    // The identity from the "Instrument" element of the settings document.
    void Load(TxmlNode* node);
    // One line of the client log (only with the LogVexo setting on).
    void Log(const QString& text);

private:
    // A copy of Attached to walk while callbacks may attach or detach connectors.
    std::vector<TCustomVEXOConnector*> AttachedConnectors() const;
    void ReleaseIdleSeizer();
    void CheckCache(TVEXOCommand* Command);
    void ProcessReceivedBuffer();
    void ScheduleProcessReceivedBuffer();
    void ParseReceived(const QByteArray& data);
    void ShowProgress(const QString& body);
    // Restores the receiving state after damaged text raised an error, and fails the command
    // that was waiting for it so that nothing waits on a reply that cannot come.
    void RecoverFromDamagedData(const QString& message);
    void CommandCompleted(bool Finishing);
    void FinishCommand();
    void CallBack(TCustomVEXOConnector* Connector, TVEXOCommand* Command);
    void CloseTimeoutWait();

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

    // Receives the deferred re-runs of ProcessReceivedBuffer, so none outlives the instrument.
    std::unique_ptr<QObject> FTimerContext;
    bool FReprocessScheduled = false;
    // Completions in progress: dispatch waits until the outermost one has called everybody
    // back, so no command goes out between a reply and the callbacks it causes.
    int FCompletionDepth = 0;
    // While ConnectionLost reports the failure: nothing connects again from its callbacks.
    bool FLosingConnection = false;
};

// The one instrument of the program, for the USB event handler and the problem reports; set
// by the program when it creates its instrument, nil otherwise.
TInstrument* VexoInstrument();
void SetVexoInstrument(TInstrument* Instrument);
