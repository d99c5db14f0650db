/*
 * Maps each command kind to its printed name and its three cache and local flags, and keeps every
 * command record in one process-wide store. Records are built only through TakePooledCommand,
 * register themselves in the store's list of all records, and are recycled through a
 * first-in-first-out pool rather than deleted. Each taken record gets the next value of a wrapping
 * counter as its ID. At process exit the store deletes every record it ever created. TVEXOCommands
 * is the deque-backed queue a connector keeps; its Insert and Move clamp the target index.
 */
#include "client/vexoClientCommand.h"

#include <algorithm>
#include <array>
#include <deque>

#include "foundation/NumberText.h"

namespace {

// One row per kind: its printed name and whether it belongs to the set-cache, read-cache and local
// sets.
struct TKindInfo {
    const char* Name;
    bool SetCache;
    bool ReadCache;
    bool Local;
};

// One row per kind, in declaration order.
constexpr std::array<TKindInfo, CommandKindCount> KindTable{{
    {"ckUnknown", false, false, false},
    {"ckRead", false, false, false},
    {"ckReadEmission", false, true, false},
    {"ckReadVoltage", false, false, false},
    {"ckReadFilMonitor", false, true, false},
    {"ckReadTemp", false, true, false},
    {"ckReadRFTemp", false, true, false},
    {"ckReadID", false, true, false},
    {"ckReadSoftVer", false, true, false},
    {"ckReadElectrometer", false, false, false},
    {"ckReadFloors", false, false, false},
    {"ckReadFilament", false, true, false},
    {"ckReadFile", false, false, false},
    {"ckSet", true, false, false},
    {"ckSetUnits", true, false, false},
    {"ckSetLens", true, false, false},
    {"ckSetGain", true, false, false},
    {"ckSetSEM", true, false, false},
    {"ckSetEmissionON", false, false, false},
    {"ckSetEmissionOFF", false, false, false},
    {"ckSetADCInput", true, false, false},
    {"ckSetTGD", true, false, false},
    {"ckSetStreams", true, false, false},
    {"ckSetPumps", true, false, false},
    {"ckSetStreamsPumps", true, false, false},
    {"ckASCAN", false, false, false},
    {"ckEndBatch", false, false, false},
    {"ckSetDegas", false, false, false},
    {"ckSetECU", true, false, false},
    {"ckSetDACAlignment", true, false, false},
    {"ckStop", false, false, false},
    {"ckScanFinished", false, false, true},
    {"ckSubScanFinished", false, false, true},
    {"ckBenchmarkStart", false, false, true},
    {"ckBenchmarkCommand", false, false, true},
}};

// Indexes the table by the enum's value; at() throws std::out_of_range for any value outside
// 0..CommandKindCount-1.
const TKindInfo& InfoOf(TCommandKind Kind) {
    return KindTable.at(static_cast<size_t>(Kind));
}

// When the counter would pass this, it restarts at 1, so IDs stay within 1..1000000.
constexpr int CommandCounterLimit = 1000000;

// CommandPool and AllCommands. The records live until the process ends; they are freed then
// only so that leak checkers see a clean exit.
struct TCommandStore {
    // Records waiting for reuse, oldest first.
    std::deque<TVEXOCommand*> Pool;
    // Every record ever constructed, pooled or in use; it never shrinks, so its size is the number
    // of records created.
    std::vector<TVEXOCommand*> All;
    int Counter = 1;

    // Free refuses unless Freeing is set, hence the flag before each call.
    ~TCommandStore() {
        for (TVEXOCommand* command : All) {
            command->Freeing = true;
            command->Free();
        }
    }
};

// Built on first use; its destructor runs at process exit.
TCommandStore& Store() {
    static TCommandStore store;
    return store;
}

}  // namespace

QString CommandKindName(TCommandKind Kind) {
    return QString::fromLatin1(InfoOf(Kind).Name);
}

bool IsSetCacheKind(TCommandKind Kind) {
    return InfoOf(Kind).SetCache;
}

bool IsReadCacheKind(TCommandKind Kind) {
    return InfoOf(Kind).ReadCache;
}

bool IsLocalKind(TCommandKind Kind) {
    return InfoOf(Kind).Local;
}

// The constructor is private to TakePooledCommand, so every record passes through here and lands
// in All.
TVEXOCommand::TVEXOCommand() {
    Store().All.push_back(this);
}

TVEXOCommand::~TVEXOCommand() = default;

void TVEXOCommand::Free() {
    if (!Freeing)
        throw Exception(QStringLiteral("Invalid command freeing!"));
    delete this;
}

// Only whether parsing succeeds matters; the parsed value is discarded.
bool TVEXOCommand::ResponseIsNumeric() const {
    double value = 0;
    return TryStrToFloat(FResponse, value, TransportFormat());
}

int CommandCounter() {
    return Store().Counter;
}

void SetCommandCounter(int Value) {
    Store().Counter = Value;
}

// Example: with Counter at 1000000, the record gets ID 1000000, the counter goes to 1000001,
// exceeds the limit, and resets to 1.
TVEXOCommand* TakePooledCommand() {
    TCommandStore& store = Store();
    TVEXOCommand* command = nullptr;
    if (store.Pool.empty()) {
        command = new TVEXOCommand();
    } else {
        command = store.Pool.front();
        store.Pool.pop_front();
    }
    // Clearing the mark lets ReturnCommandToPool accept the record again later.
    command->FInPool = false;
    command->ID = store.Counter;
    if (++store.Counter > CommandCounterLimit)
        store.Counter = 1;
    return command;
}

void ReturnCommandToPool(TVEXOCommand* Command) {
    // A second return is ignored; queuing the record twice would hand it to two users.
    if (Command == nullptr || Command->FInPool)
        return;
    Command->FInPool = true;
    Store().Pool.push_back(Command);
}

int CommandPoolCount() {
    return static_cast<int>(Store().Pool.size());
}

int AllCommandsCount() {
    return static_cast<int>(Store().All.size());
}

// Linear search; it finds the first occurrence only.
int TVEXOCommands::IndexOf(const TVEXOCommand* Command) const {
    const auto it = std::find(FItems.begin(), FItems.end(), Command);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TVEXOCommands::Insert(int Index, TVEXOCommand* Command) {
    // Example: on four items, Index -3 inserts at the front and Index 9 appends.
    FItems.insert(FItems.begin() + std::clamp(Index, 0, Count()), Command);
}

void TVEXOCommands::Delete(int Index) {
    FItems.erase(FItems.begin() + Index);
}

// Only the first occurrence is removed.
int TVEXOCommands::Remove(TVEXOCommand* Command) {
    const int index = IndexOf(Command);
    if (index >= 0)
        Delete(index);
    return index;
}

// Example: for A B C D, Move(0,2) erases A, leaving B C D, then inserts at 2, giving B C A D.
void TVEXOCommands::Move(int CurrentIndex, int NewIndex) {
    if (CurrentIndex == NewIndex)
        return;
    TVEXOCommand* command = FItems.at(static_cast<size_t>(CurrentIndex));
    FItems.erase(FItems.begin() + CurrentIndex);
    FItems.insert(FItems.begin() + std::clamp(NewIndex, 0, Count()), command);
}
