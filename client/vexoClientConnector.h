// A connector: what a window or the instrument itself holds to work the instrument. It owns a
// queue of client commands, seizes the shared instrument to have that queue sent one command at
// a time, and is called back with every completion. The operations that build particular
// commands (status reads, readings, scans, emission, the settings transfer) are here too; their
// bodies live in vexoConnectorCommands.cpp.
#pragma once

#include <memory>

#include <QString>

#include "client/kzVexoUnits.h"
#include "client/vexoClientCommand.h"
#include "foundation/AdvancedList.h"
#include "foundation/UiHooks.h"
#include "foundation/kzTypes.h"

class TInstrument;
class TAmpSettings;
class TInletSettings;
class TLensSettings;
class TRFSettings;

// One of the four status reads that follow every emission switch.
struct TStatusRead {
    const char* Param;
    TCommandKind Kind;
    int Flags;  // 1 on the filament monitor: a successful read proves the instrument's status
};
inline constexpr TStatusRead StatusReads[] = {
    {"TEMP", ckReadTemp, 0},
    {"RF_TEMP", ckReadRFTemp, 0},
    {"emission", ckReadEmission, 0},
    {"FIL_MONITOR", ckReadFilMonitor, 1},
};

class TCustomVEXOConnector : public TkzObject {
public:
    TCustomVEXOConnector();
    ~TCustomVEXOConnector() override;
    TCustomVEXOConnector(const TCustomVEXOConnector&) = delete;
    TCustomVEXOConnector& operator=(const TCustomVEXOConnector&) = delete;

    // Fields in the system's order (those with an F are private, below).
    bool ImmunityToAbort = false;
    bool BatchUsed = false;
    bool Silent = false;
    int BatchCounter = 0;
    // The modal wait window WaitFor shows; 0 when none is showing.
    TWaitHandle ModalWaitForm = 0;
    bool LastResponseOK = false;
    bool WaitAborted = false;
    bool Aborted = false;
    bool AutoSeize = false;
    bool Seizing = false;
    bool Wrapped = false;
    bool ExceptOnCommandFail = false;
    QString LastResponse;
    QString LastError;
    int ID = 0;
    int Transaction = 0;
    std::unique_ptr<TVEXOCommands> Commands;
    bool AutoDefaultSettings = false;
    bool ReadCaching = true;
    bool ForceAutoSettle = false;
    double SEMOffset = 0;
    double RFOffset = 0;
    double DCOffset = 0;

    TInstrument* Instrument() const { return FInstrument; }
    bool Seized() const { return FSeized; }
    bool Paused() const { return FPauseCount > 0 || FParentCommand != nullptr; }
    TVEXOCommand* ParentCommand() const { return FParentCommand; }
    void SetParentCommand(TVEXOCommand* Value);
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }

    // ---- Virtual operations, in the system's slot order ----
    virtual void SetInstrument(TInstrument* Value);
    virtual void LoadIDs() {}
    virtual void TransferSettings() {}
    // Before any attached connector's command is sent or answered locally.
    virtual void BeforeCommand(TVEXOCommand* /*Command*/) {}
    virtual void CommandSucceeded(TVEXOCommand* /*Command*/) {}
    virtual void CommandFailed(TVEXOCommand* Command);
    // The link failed while no command was current.
    virtual void LinkFailed() {}
    virtual void OwnCommandSucceeded(TVEXOCommand* /*Command*/) {}
    virtual void OwnCommandFailed(TVEXOCommand* Command);
    // After each completion of any attached connector's command.
    virtual void CommandFinished(TVEXOCommand* Command);
    virtual void BeforeDispatch() {}
    virtual void MarkSeized();
    // The instrument took the instrument away from this connector (its callback failed):
    // neither seized nor seizing any more.
    void DropSeizure();
    // After the connector lost the instrument.
    virtual void Released() {}
    virtual void SelectDefaultSettings() {}
    // Ignored when ATransaction is not -1, differs from Transaction and the connector is not
    // seizing.
    virtual void Release(int ATransaction);

    // ---- Queue ----
    TVEXOCommand* NewCommand();
    TVEXOCommand* SendCommandEx(const QString& Command, TCommandKind CommandKind, int Flags, int Timeout);
    void SendCommandEx(TVEXOCommand* com, const QString& Command, TCommandKind CommandKind, int Flags,
                       int Timeout);
    TVEXOCommand* SendCommand(const QString& Command, int Timeout);
    TVEXOCommand* ReadCommand(const QString& Command, TCommandKind CommandKind);
    TVEXOCommand* SetCommand(const QString& Command, const QString& Value, TCommandKind CommandKind,
                             int Flags);
    TVEXOCommand* SetCommand(const QString& Command, int Value, TCommandKind CommandKind, int Flags);
    TVEXOCommand* SetCommandDouble(const QString& Command, double Value, TCommandKind CommandKind, int Flags);
    TVEXOCommand* SetLensCommand(const QString& Command, double Value);
    void Seize();
    void AbortAll();
    void StartBatch();
    void EndBatch();
    // Waits until the connector is neither seized nor seizing, keeping the event loop running;
    // with ShowWaitForm behind the application's modal wait window, whose "Abort" sets
    // WaitAborted.
    void WaitFor(bool ShowWaitForm, const QString& WaitCaption = QString());
    void CacheSubCommands(TVEXOCommand* Command);
    void CheckDispatch();
    void CloseModalWait();
    // Leaves the instrument without destroying the connector.
    void DetachFromInstrument();

    // ---- Commands of the instrument (vexoConnectorCommands.cpp) ----
    TVEXOCommand* ReadID();
    TVEXOCommand* ReadSoftwareVersion();
    TVEXOCommand* ReadTemperature();
    TVEXOCommand* ReadRFTemperature();
    TVEXOCommand* ReadEmission();
    TVEXOCommand* ReadFilMonitor();
    TVEXOCommand* ReadFloors();
    void GetInstrumentStatus(bool Full);
    TVEXOCommand* ReadAMP(double mass, bool AutoCenter, int Index);
    TVEXOCommand* StartASCAN(double StartMass, double EndMass, double Increment, int BufferSize);
    TVEXOCommand* StartLeakScan(double Mass);
    TVEXOCommand* StopASCAN();
    TVEXOCommand* SetUnits(TVexoUnits Units);
    TVEXOCommand* SetAmpGain(const TAmpSettings* Amp);
    void SetAMPFilter(const TAmpSettings* Amp);
    TVEXOCommand* SetAveraging(int value);
    TVEXOCommand* SetSemVoltage(double value);
    TVEXOCommand* SetECU(const QString& value);
    TVEXOCommand* SetDACAlignment(const QString& value);
    TVEXOCommand* SetADCInput(quint8 value);
    TVEXOCommand* SetStreamsAndPumps(int streams, int pumps);
    TVEXOCommand* SetEmission(int Filament, int Limit);
    void EmissionOn(bool SetEEnergy);
    TVEXOCommand* EmissionOff();
    void SetSettings(const TAmpSettings* amp, const TInletSettings* inlet, const TRFSettings* rf,
                     const TLensSettings* lens);

    // The text the settings transfer sends with SET "ECU_RESOLUTION" for these RF settings and
    // offsets.
    static QString ECUText(const TRFSettings& rf, double RFOffset, double DCOffset);

private:
    TInstrument* FInstrument = nullptr;
    bool FSeized = false;
    // Above 0 the queue is not sent.
    int FPauseCount = 0;
    TVEXOCommand* FParentCommand = nullptr;
    QString FName;

    // How a command watched while it is queued was completed, taken when it completed: the
    // record itself may be back in the pool and taken again by then.
    struct TWatchedOutcome {
        const TVEXOCommand* Command = nullptr;
        bool Completed = false;
        bool OK = false;
        bool Cached = false;
    };
    TWatchedOutcome FWatched;

    // Takes every queued command back to the pool, dropping the one in flight.
    void DropQueue();
    // Queues the read; Answered queues it as already answered (it completes without a reply).
    TVEXOCommand* QueueStatusRead(const TStatusRead& Read, bool Answered);
};

// A list of connectors; it never owns them. Nor does any other list, so none ever disposes of a
// connector and takes it out of the register of live items: the register's check could never
// fail for one, and it kept an entry for every connector the program ever made. A connector
// leaves the instrument's lists itself when it goes.
class TVEXOConnectors : public TAdvancedListOf<TCustomVEXOConnector> {
public:
    TVEXOConnectors()
        : TAdvancedListOf<TCustomVEXOConnector>(false) {
        SafeMode = false;
    }
};
