// The client's command record: what a connector queues for the instrument, the kinds of
// command with the engine text each kind sends, and the process-wide pool that recycles the
// records, since a scan issues one command per reading.
#pragma once

#include <deque>

#include <QString>

#include "client/VEXOSettings.h"
#include "foundation/Exceptions.h"

class TCustomVEXOConnector;

enum TCommandKind {
    ckUnknown,
    ckRead,
    ckReadEmission,
    ckReadVoltage,
    ckReadFilMonitor,
    ckReadTemp,
    ckReadRFTemp,
    ckReadID,
    ckReadSoftVer,
    ckReadElectrometer,
    ckReadFloors,
    ckReadFilament,
    ckReadFile,
    ckSet,
    ckSetUnits,
    ckSetLens,
    ckSetGain,
    ckSetSEM,
    ckSetEmissionON,
    ckSetEmissionOFF,
    ckSetADCInput,
    ckSetTGD,
    ckSetStreams,
    ckSetPumps,
    ckSetStreamsPumps,
    ckASCAN,
    ckEndBatch,
    ckSetDegas,
    ckSetECU,
    ckSetDACAlignment,
    ckStop,
    ckScanFinished,
    ckSubScanFinished,
    ckBenchmarkStart,
    ckBenchmarkCommand,
};
inline constexpr int CommandKindCount = ckBenchmarkCommand + 1;

// The kind's name as the code spells it ("ckReadTemp"), for logs and test messages.
QString CommandKindName(TCommandKind Kind);

// The three fixed sets of kinds that steer the instrument: SET kinds whose value the set cache
// remembers (not the emission switches), READ kinds whose reply the read cache remembers, and
// the local markers completed with "OK" without being sent.
bool IsSetCacheKind(TCommandKind Kind);
bool IsReadCacheKind(TCommandKind Kind);
bool IsLocalKind(TCommandKind Kind);

// The error type of the client layer.
class EVEXOException : public Exception {
public:
    explicit EVEXOException(QString message)
        : Exception(std::move(message)) {}
};

// One client command. Records are never destroyed while the program runs: they are taken from
// the pool by a connector's NewCommand and go back when they stop being the instrument's
// current command or an abort drops them, so a caller may still read a command it was handed
// after it has completed.
class TVEXOCommand {
public:
    TVEXOCommand(const TVEXOCommand&) = delete;
    TVEXOCommand& operator=(const TVEXOCommand&) = delete;

    // Destroys the record; raises "Invalid command freeing!" unless Freeing was set first.
    void Free();

    bool Freeing = false;
    QString FResponse;
    // Running number from CommandCounter; callers may overwrite it as a tag. Not the wire
    // identifier.
    int ID = 0;
    QString Contents;
    int SubCommands = 0;
    int Flags = 0;
    int Timeout = 30;
    int Index = 0;
    int ADCInput = 0;
    bool AScanStarted = false;
    bool ImmuneToAbort = false;
    bool Cached = false;
    bool OK = false;
    bool Finished = false;
    bool Batch = false;
    TCustomVEXOConnector* Connector = nullptr;
    TCommandKind Kind = ckUnknown;
    double Mass = 0;
    QString SetParam;
    QString SetValue;
    QString GetParam;
    QString strTag;
    // The turbo, gain and decimation a ckSetTGD command sets.
    client::TTurboGainDecimation TGD;
    double StartMass = 0;
    double EndMass = 0;

    const QString& Response() const { return FResponse; }
    void SetResponse(const QString& Value) { FResponse = Value; }
    // Whether the reply reads as a number in the transport format.
    bool ResponseIsNumeric() const;

    // True while the record waits in CommandPool.
    bool InPool() const { return FInPool; }

private:
    friend TVEXOCommand* TakePooledCommand();
    friend void ReturnCommandToPool(TVEXOCommand* Command);
    TVEXOCommand();
    ~TVEXOCommand();

    bool FInPool = false;
};

// The process-wide counter the ID of each taken command comes from: 1 at start, and after
// 1000000 it begins again at 1.
int CommandCounter();
void SetCommandCounter(int Value);

// Takes the first pooled record (creating one when the pool is empty), gives it the counter's
// value as ID and advances the counter. The other fields are reset by the connector.
TVEXOCommand* TakePooledCommand();
// Puts a record back; a record already in the pool stays there once.
void ReturnCommandToPool(TVEXOCommand* Command);
// How many records wait in the pool, and how many were ever created.
int CommandPoolCount();
int AllCommandsCount();

// A connector's queue: a plain list of commands, head first. The head is the command in flight
// or the next to send. A histogram queues thousands of readings at once and each leaves from
// the front, hence a deque.
class TVEXOCommands {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TVEXOCommand* Items(int Index) const { return FItems.at(static_cast<size_t>(Index)); }
    TVEXOCommand* First() const { return FItems.empty() ? nullptr : FItems.front(); }
    int IndexOf(const TVEXOCommand* Command) const;
    bool Contains(const TVEXOCommand* Command) const { return IndexOf(Command) >= 0; }
    void Add(TVEXOCommand* Command) { FItems.push_back(Command); }
    void Insert(int Index, TVEXOCommand* Command);
    void Delete(int Index);
    // The command's former index, or -1 when it was not queued.
    int Remove(TVEXOCommand* Command);
    void Move(int CurrentIndex, int NewIndex);
    void Clear() { FItems.clear(); }

private:
    std::deque<TVEXOCommand*> FItems;
};
