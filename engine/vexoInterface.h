// TVexoConnection: the in-process engine that owns the link to one instrument head. The
// client hands it text commands tagged with an identifier (ClientCommand); the engine queues
// them, turns each into at most one head request at a time, and answers every client command
// with exactly one reply text through OnResponse, whatever the head does.
//
// The hub holds the queue, the link and the collaborators; the work is spread over:
//   VexoCommand / VexoCommands      the command object and the queue's placement operations
//   CommandParser.cpp               parsing a text into a row of the command tables
//   ReadCommands / SetCommands /    the command tables (name -> code, opcode, parse,
//   OtherVerbs / EngineSteps          preparation, reply)
//   Dispatcher.cpp                  the dispatcher, reply processing, finishing and failing
//   ClientProtocol.cpp              the client text protocol (intake, replies, progress)
//   LinkEvents.cpp                  connect, disconnect and the events of the link
//   HeadLinkCycle                   the link over the serial port and the TCP/IP adapter
//   EngineLog                       the categorised log
//   ElectrometerReadings, NoiseFloors, MassControl, vexoFAT, VirtualInstrument, AnalogueScan,
//   AutoCentering, GainAlignment    collaborators whose state the rows work on
// The rows see none of the hub: each step gets the parts it works on and the few engine
// actions it may ask for (TCommandContext, CommandTable.h), which the hub builds once.
//
// Everything runs on the main thread. Waits that let the event loop run can deliver replies
// and new client requests while an engine operation is in progress (where they nest and which
// guard protects what: the head of Dispatcher.cpp); OnResponse must not assume the engine idle.
#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include "engine/CommandTable.h"
#include "engine/EngineLink.h"
#include "engine/EngineLog.h"
#include "engine/EventStamp.h"
#include "engine/HeadState.h"
#include "engine/InstrumentConfig.h"
#include "engine/VexoCommands.h"
#include "foundation/DateTime.h"
#include "foundation/kzTypes.h"

class TAutoCenteredMasses;
class TAutoCentering;
class TElectrometerReadings;
class TGainAlignment;
class TNoiseFloors;
class TMassControl;
class TVirtualInstrument;

// The engine's reply event: STX, "identifier:text", ETX (or a progress text).
using TOnResponse = std::function<void(const QString& Response)>;

class TVexoConnection : public QObject, private TEngineLinkEvents {
    Q_OBJECT

public:
    // The link to the head: by default the serial/TCP link cycle; tests pass their own.
    explicit TVexoConnection(QObject* Owner = nullptr, std::unique_ptr<TEngineLink> Link = nullptr);
    ~TVexoConnection() override;

    // ---- What the client and the application call ----

    // One piece of client request text ("12:READ ID", or wrapped in STX/ETX over several
    // calls). Raises `Exception` for an identifier that is not a number; nothing is queued then.
    void ClientCommand(const QString& Text);
    // Opens the link and, with Diagnostics, queues the start-up commands.
    void ConnectInstrument(bool Diagnostics);
    // Closes the link, first offering to switch the emission off when CheckEmission is set.
    // True when the head is no longer connected.
    bool DisconnectInstrument(bool CheckEmission);
    bool InstrumentConnected() const;
    bool VirtualMode() const { return Config.ConnectionType == 2; }
    // Lets the event loop run until nothing is outstanding and the queue is empty.
    void WaitCommands();
    // For a process that plays many short sessions against one head (the fuzz targets): this
    // engine, fresh and with its own link already up to that head, starts where `Connected`
    // stands, connected and idle, without the requests of another connect check. What the
    // engine knows of the head, where the head is, the settings the connect check sends and the
    // readings' state are copied; the times they carry become now, as just after a connect.
    void StartFrom(const TVexoConnection& Connected);
    QString CachedSerial() const;

    bool EmissionIsOn() const { return Head.EmissionIsOn; }
    TAmpGain CurrentGain() const { return Head.CurrentGain; }
    int CurrentSampleRate() const { return Head.CurrentSampleRate; }

    TOnResponse OnResponse;
    TInstrumentConfig Config;
    // Where the head is (set by the application). Changing the link type or its address closes
    // a link still up to the head chosen before; the next command connects the chosen one.
    bool COMInstrument = false;
    int ComPortNumber = 0;
    QString Host;
    int Port = 0;
    // Run the RF test before switching the emission on.
    bool UseRFTest = true;
    // How long the engine waits after a head restart before it disconnects, in ms.
    int ResetRecoveryDelay = 5000;
    // The engine's waits that let nothing else run (retry delay, PostDelay, the restart
    // recovery): a plain sleep of that many ms. Tests and fuzzing replace it.
    std::function<void(int Milliseconds)> PlainSleep;

    // The log: its sink, and the detail and raw-byte switches.
    TEngineLog& EngineLog() { return FLog; }
    bool ShowDetailedLog() const { return FLog.ShowDetailedLog; }
    void SetShowDetailedLog(bool Value) { FLog.ShowDetailedLog = Value; }
    bool LogRawCommands() const { return FLog.LogRawCommands; }
    void SetLogRawCommands(bool Value) { FLog.LogRawCommands = Value; }

    // ---- The queue, the link and the collaborators ----

    // What a row's step works on for `Command`: the parts of this engine and the command. The
    // dispatcher runs every step with one; a harness may run a single step with it.
    TCommandContext CommandContext(TVexoCommand& Command) { return {FParts, Command}; }

    TVexoCommands& Commands() { return FCommands; }
    const TVexoCommands& Commands() const { return FCommands; }
    TVexoCommand* TopCommand() const { return FCommands.Next(); }
    TEngineLink& Link() { return *FLink; }
    TElectrometerReadings& Readings() { return *FReadings; }
    TNoiseFloors& NoiseFloors() { return *FNoiseFloors; }
    // The corrections every electrometer result goes through (SET GAIN_ALIGNMENT).
    TGainAlignment& GainAlignment() { return *FGainAlignment; }
    // The running peak search of a reading with AUTOCENTER, and the centres found.
    TAutoCentering& AutoCentering() { return *FAutoCentering; }
    TAutoCenteredMasses& AutoCenteredMasses() { return *FAutoCenteredMasses; }
    TMassControl& MassControl() { return *FMassControl; }
    TVirtualInstrument& VirtualInstrument() { return *FVirtual; }
    THeadState Head;

    void Log(const QString& Text, int Category = lcInformation) { FLog.Log(Text, Category); }
    void LogError(const QString& Text) { FLog.LogError(Text); }
    void LogDetail(const QString& Text, int Category = lcDetail) { FLog.LogDetail(Text, Category); }

    void SendReply(TClientHandle Client, int ClientID, const QString& Text);
    void SendError(TClientHandle Client, int ClientID, const QString& Text);
    void SendProgressFeedback(const QString& Text);
    void SendToClient(const QString& Text);

    // Runs the queue: sends the top command or finishes what needs no head.
    void ProcessNextCommand();
    // Hands the top command's request to the link.
    void DoVexoCommand();
    // The top command is done: reply text to its client, then the next command.
    void FinishCommand(const QString& ReplyText);
    // The top command failed: "!" text to its client, queue rules, then the next command.
    void FailCommand();
    // Everything queued is given up (the link cannot be trusted).
    void DropQueue();

    // ---- State of this engine (fields of the system's engine) ----

    QString ReceiveBuffer;
    QString WrappedID;
    bool InCommand = false;
    bool Connecting = false;
    bool InUserReset = false;
    bool ProcessingCommand = false;
    bool LastCommandFailed = false;
    bool VirtualNextCommandFlag = false;
    QString LastClientCommand;
    QString Last_Command;
    int LastCommandID = 0;
    TEventStamp LastReplyTime;
    TEventStamp LastClientCommunicationTime;
    TDateTime HeadResetTime = 0;
    TEventStamp LastInstrumentCommunicationTime;
    QString LastSentCommand;

    // The marker of commands that came from the client.
    TClientHandle ClientHandle() const { return this; }
    // A request is out on the link and its reply, time-out or loss has not come yet.
    bool Busy() const { return FBusy; }

private:
    // The steps of one pass of the dispatcher.
    enum class TStepOutcome { Idle, Again };
    TStepOutcome DispatchStep();
    void ProcessResponse();
    void Reconnect(TVexoCommand* Command);
    void RunUserReset();
    void ResetRecovery();
    void RetryWait(TVexoCommand& Command);
    void OnVirtualTimer();
    // The virtual instrument's answer to the top command (its code before preparation).
    void AnswerVirtually(TCommandContext& Context, int Code);
    // The queue items from the top through `LastIndex` go.
    void DeleteThrough(int LastIndex);
    // Where the application points now, and the link closed when it is still up to another.
    TLinkTarget ChosenTarget() const { return {COMInstrument, ComPortNumber, Host, Port}; }
    void CloseStaleLink();

    // TEngineLinkEvents
    TVexoCommand* LinkTopCommand() const override { return TopCommand(); }
    int LinkProtocol() const override { return Head.Protocol; }
    bool LinkInCommand() const override { return InCommand; }
    void LinkSetInCommand(bool Value) override { InCommand = Value; }
    void LinkLog(const QString& Text, int Category) override { FLog.Log(Text, Category); }
    void LinkLogDetail(const QString& Text, int Category) override { FLog.LogDetail(Text, Category); }
    void LinkReply(const QByteArray& Data, bool Intact, bool Nak, transport::CrcPolicy Policy) override;
    void LinkReplyTimeout() override;
    void LinkHeadReset() override;
    void LinkLost() override;
    void LinkError(const QString& Text) override;

    bool FBusy = false;
    TEngineLog FLog;
    TVexoCommands FCommands;
    std::unique_ptr<TEngineLink> FLink;
    // The head the link was last connected to.
    TLinkTarget FLinkTarget;
    std::unique_ptr<TElectrometerReadings> FReadings;
    std::unique_ptr<TNoiseFloors> FNoiseFloors;
    std::unique_ptr<TGainAlignment> FGainAlignment;
    std::unique_ptr<TAutoCentering> FAutoCentering;
    std::unique_ptr<TAutoCenteredMasses> FAutoCenteredMasses;
    std::unique_ptr<TMassControl> FMassControl;
    std::unique_ptr<TVirtualInstrument> FVirtual;
    QTimer FVirtualTimer;

    // What the rows may ask of the engine itself.
    class TRowActions final : public TEngineActions {
    public:
        explicit TRowActions(TVexoConnection& Engine)
            : FEngine(Engine) {}
        bool InstrumentConnected() const override { return FEngine.InstrumentConnected(); }
        bool VirtualMode() const override { return FEngine.VirtualMode(); }
        bool UseRFTest() const override { return FEngine.UseRFTest; }
        bool DisconnectInstrument(bool CheckEmission) override {
            return FEngine.DisconnectInstrument(CheckEmission);
        }
        void SendToClient(const QString& Text) override { FEngine.SendToClient(Text); }

    private:
        TVexoConnection& FEngine;
    };
    TRowActions FRowActions{*this};
    // The parts every row works on; the queue's parse steps see them too.
    const TEngineParts FParts;

    // The dispatcher runs as a loop, not by recursion: a command finished inside it asks for
    // another pass instead of calling it again, so long runs of commands that need no head
    // do not deepen the stack. Waits that let the event loop run lift the guard meanwhile.
    bool FDispatching = false;
    bool FDispatchAgain = false;
};
