/*
 * Builds commands into a connector's queue and hands that queue to the shared instrument.
 * NewCommand takes a pool record and resets it. SendCommandEx fills the record and appends it,
 * then either asks the instrument to dispatch or seizes the instrument first. The instrument calls
 * CommandFinished for each completion: a finished successful own command leaves the queue, and an
 * own failure aborts the rest of the queue. MarkSeized, DropSeizure, Release and
 * DetachFromInstrument keep FSeized and Seizing in step with the instrument's seize list. WaitFor
 * runs the event loop until both flags are clear.
 */
#include "client/vexoClientConnector.h"

#include <QCoreApplication>
#include <QThread>

#include "client/vexoClientInstrument.h"
#include "foundation/DelphiFormat.h"
#include "foundation/NumberText.h"

namespace {

// Each connector's ID is the next value of this counter, starting at 0.
int gConnectorCounter = 0;

// WaitFor's poll: long enough to leave the processor to the rest of the machine, short enough
// that a released connector is noticed at once by a person.
constexpr unsigned long WaitPollMilliseconds = 20;

}  // namespace

TCustomVEXOConnector::TCustomVEXOConnector()
    : ID(gConnectorCounter++)
    , Commands(std::make_unique<TVEXOCommands>()) {}

// The queue is dropped while FInstrument is still set, so the in-flight command can be aborted
// through the instrument; detaching comes last.
TCustomVEXOConnector::~TCustomVEXOConnector() {
    // A command of a connector that is gone must not be completed into it later.
    DropQueue();
    FParentCommand = nullptr;
    if (ModalWaitForm != 0)
        CloseModalWait();
    DetachFromInstrument();
}

// The instrument's current command is marked finished and aborted there, and AbortCommand clears
// the current command, which returns it to the pool; all the other commands go straight back to
// the pool.
void TCustomVEXOConnector::DropQueue() {
    while (Commands->Count() > 0) {
        TVEXOCommand* command = Commands->Items(0);
        Commands->Delete(0);
        if (FInstrument != nullptr && FInstrument->CurrentCommand() == command) {
            command->Finished = true;
            FInstrument->AbortCommand();
        } else {
            ReturnCommandToPool(command);
        }
    }
}

// Detaching first also clears the seize flags, so the connector never carries a seizure over to
// the new instrument.
void TCustomVEXOConnector::SetInstrument(TInstrument* Value) {
    if (Value == FInstrument)
        return;
    DetachFromInstrument();
    FInstrument = Value;
    if (FInstrument != nullptr) {
        FInstrument->Attach(this);
        if (AutoDefaultSettings)
            SelectDefaultSettings();
    }
}

void TCustomVEXOConnector::DetachFromInstrument() {
    // FInstrument is cleared before old->Detach runs, so anything this connector does during that
    // call already sees it detached.
    TInstrument* old = FInstrument;
    FInstrument = nullptr;
    FSeized = false;
    Seizing = false;
    if (old != nullptr)
        old->Detach(this);
}

// A set parent pauses the connector, so clearing it gives the queue a chance to be sent.
void TCustomVEXOConnector::SetParentCommand(TVEXOCommand* Value) {
    FParentCommand = Value;
    if (Value == nullptr)
        CheckDispatch();
}

// A pooled record keeps its last user's values, so every field is reset here; a parent's
// SubCommands counts the commands made under it, for CacheSubCommands.
TVEXOCommand* TCustomVEXOConnector::NewCommand() {
    TVEXOCommand* c = TakePooledCommand();
    c->Freeing = false;
    c->Contents.clear();
    c->FResponse.clear();
    c->SetParam.clear();
    c->GetParam.clear();
    c->SubCommands = 0;
    c->Flags = 0;
    c->Index = 0;
    c->Timeout = 30;
    c->Cached = false;
    c->OK = false;
    c->Finished = false;
    c->Batch = false;
    c->AScanStarted = false;
    c->Kind = ckUnknown;
    c->Mass = 0;
    c->ImmuneToAbort = ImmunityToAbort;
    // The operations fill these themselves; clearing them keeps a recycled record from carrying
    // the last user's values.
    c->SetValue.clear();
    c->strTag.clear();
    c->ADCInput = 0;
    c->StartMass = 0;
    c->EndMass = 0;
    if (FParentCommand != nullptr)
        ++FParentCommand->SubCommands;
    BatchUsed = c->Batch;
    c->Connector = this;
    return c;
}

TVEXOCommand* TCustomVEXOConnector::SendCommandEx(const QString& Command, TCommandKind CommandKind, int Flags,
                                                  int Timeout) {
    TVEXOCommand* com = NewCommand();
    SendCommandEx(com, Command, CommandKind, Flags, Timeout);
    return com;
}

void TCustomVEXOConnector::SendCommandEx(TVEXOCommand* com, const QString& Command, TCommandKind CommandKind,
                                         int Flags, int Timeout) {
    if (FInstrument == nullptr) {
        ReturnCommandToPool(com);
        WarnAndAbort(QStringLiteral("Instrument not assigned!"));
    }
    com->Contents = Command;
    com->Kind = CommandKind;
    com->Timeout = Timeout;
    com->Flags = Flags;
    Commands->Add(com);
    // Once seized, seizing, or not auto-seizing, it only tries to dispatch, and CheckDispatch
    // sends only when seized; otherwise the command waits for the seize it starts.
    if (FSeized || Seizing || !AutoSeize)
        CheckDispatch();
    else
        Seize();
}

TVEXOCommand* TCustomVEXOConnector::SendCommand(const QString& Command, int Timeout) {
    return SendCommandEx(Command, ckUnknown, 0, Timeout);
}

// Example: Command "TEMP" sends "READ TEMP" and keeps "TEMP" in GetParam.
TVEXOCommand* TCustomVEXOConnector::ReadCommand(const QString& Command, TCommandKind CommandKind) {
    TVEXOCommand* com = NewCommand();
    com->GetParam = Command;
    SendCommandEx(com, QStringLiteral("READ ") + Command, CommandKind, 0, 30);
    return com;
}

TVEXOCommand* TCustomVEXOConnector::SetCommand(const QString& Command, const QString& Value,
                                               TCommandKind CommandKind, int /*Flags*/) {
    TVEXOCommand* com = NewCommand();
    // Example: ("lens1", "5") stores SetParam "LENS1" but sends "SET lens1 5"; for ckSetADCInput,
    // the value is also parsed into ADCInput.
    com->SetParam = Command.toUpper();
    com->SetValue = Value;
    if (CommandKind == ckSetADCInput)
        com->ADCInput = StrToInt(Value);
    // The flags argument is not carried: every SET goes out with flags 0.
    SendCommandEx(com, QStringLiteral("SET ") + Command + u' ' + Value, CommandKind, 0, 30);
    return com;
}

TVEXOCommand* TCustomVEXOConnector::SetCommand(const QString& Command, int Value, TCommandKind CommandKind,
                                               int Flags) {
    return SetCommand(Command, IntToStr(Value), CommandKind, Flags);
}

// Example: 3.14159 becomes the value " 3.14" and the text "SET name  3.14".
TVEXOCommand* TCustomVEXOConnector::SetCommandDouble(const QString& Command, double Value,
                                                     TCommandKind CommandKind, int Flags) {
    // The leading blank is part of the value: the engine sees two blanks after the name.
    return SetCommand(Command, Format(QStringLiteral(" %0.2f"), {Value}), CommandKind, Flags);
}

TVEXOCommand* TCustomVEXOConnector::SetLensCommand(const QString& Command, double Value) {
    return SetCommandDouble(Command, Value, ckSetLens, 0);
}

// Bumping Transaction makes a Release carrying an older transaction number ignorable; Seizing
// stays true until the instrument calls MarkSeized.
void TCustomVEXOConnector::Seize() {
    Aborted = false;
    ++Transaction;
    Seizing = true;
    if (FInstrument != nullptr)
        FInstrument->Seize(this);
}

void TCustomVEXOConnector::MarkSeized() {
    FSeized = true;
    Seizing = false;
}

void TCustomVEXOConnector::DropSeizure() {
    FSeized = false;
    Seizing = false;
}

// Example: with Transaction 5, seized and not seizing, Release(4) is ignored; Release(-1) always
// proceeds.
void TCustomVEXOConnector::Release(int ATransaction) {
    if (ATransaction != -1 && ATransaction != Transaction && !Seizing)
        return;
    // The flags drop before the instrument moves on, so that a command this connector queues
    // from its Released callback seizes the instrument again instead of waiting unseen.
    FSeized = false;
    Seizing = false;
    if (FInstrument != nullptr)
        FInstrument->Release(this);
    if (ModalWaitForm != 0)
        CloseModalWait();
}

// Nothing is sent inside a batch, while paused or a parent is set, or before the seize is granted.
void TCustomVEXOConnector::CheckDispatch() {
    if (BatchCounter == 0 && FSeized && !Paused() && FInstrument != nullptr)
        FInstrument->NextCommand();
}

void TCustomVEXOConnector::StartBatch() {
    ++BatchCounter;
}

// The counter never drops below 0; "END BATCH" is queued only when a command of the batch was
// marked as batched.
void TCustomVEXOConnector::EndBatch() {
    if (BatchCounter > 0)
        --BatchCounter;
    if (BatchUsed)
        SendCommandEx(QStringLiteral("END BATCH"), ckEndBatch, 0, 30);
    BatchUsed = false;
    CheckDispatch();
}

// Marks up to SubCommands commands after the parent as answered from cache. Example: parent at
// index 2 with SubCommands 3 in a four-item queue marks only index 3 and leaves SubCommands at 2.
void TCustomVEXOConnector::CacheSubCommands(TVEXOCommand* Command) {
    const int index = Commands->IndexOf(Command);
    if (index < 0)
        return;
    for (int i = index + 1; Command->SubCommands > 0 && i < Commands->Count(); ++i) {
        TVEXOCommand* next = Commands->Items(i);
        next->Finished = true;
        next->Cached = true;
        next->OK = true;
        --Command->SubCommands;
    }
}

// Called for every attached connector's commands: the generic hooks see all of them, the Own hooks
// only this connector's; an unfinished successful command, such as a running scan, stays at the
// head.
void TCustomVEXOConnector::CommandFinished(TVEXOCommand* Command) {
    if (Command == FWatched.Command && !FWatched.Completed)
        FWatched = {Command, true, Command->OK, Command->Cached};
    if (Command->OK)
        CommandSucceeded(Command);
    else
        CommandFailed(Command);
    if (Command->Connector != this)
        return;
    if (Command->OK) {
        OwnCommandSucceeded(Command);
        if (Command->Finished)
            Commands->Remove(Command);
    } else {
        OwnCommandFailed(Command);
    }
}

// The stop is appended, and SendCommandEx may dispatch it, then it is moved behind the head.
// Example: scan, A, B, stop becomes scan, stop, A, B.
void TCustomVEXOConnector::CommandFailed(TVEXOCommand* Command) {
    if (Command->Kind != ckASCAN)
        return;
    // A failed scan may still be running in the engine; the stop goes right behind the head.
    TVEXOCommand* stop = SendCommandEx(QStringLiteral("stop"), ckStop, 0, 30);
    const int index = Commands->IndexOf(stop);
    if (index >= 0 && Commands->Count() > 1)
        Commands->Move(index, 1);
}

// AbortAll may already have removed the head or kept it as immune; Remove returns -1 harmlessly
// when it is gone.
void TCustomVEXOConnector::OwnCommandFailed(TVEXOCommand* Command) {
    LastError = Command->Response();
    AbortAll();
    Commands->Remove(Command);
}

// Immune commands survive one abort and lose their immunity. The head is handled only once it is
// the sole item left. Example: H, A, B (immune) becomes H, B, with B's immunity cleared; H is
// untouched because two items remain.
void TCustomVEXOConnector::AbortAll() {
    int i = 1;
    while (i < Commands->Count()) {
        TVEXOCommand* command = Commands->Items(i);
        if (command->ImmuneToAbort) {
            command->ImmuneToAbort = false;
            ++i;
        } else {
            Commands->Delete(i);
            ReturnCommandToPool(command);
        }
    }
    if (Commands->Count() == 1) {
        TVEXOCommand* head = Commands->Items(0);
        if (head->ImmuneToAbort) {
            head->ImmuneToAbort = false;
        } else if (FInstrument != nullptr && head == FInstrument->CurrentCommand()) {
            head->Finished = true;
            Commands->Delete(0);
            FInstrument->AbortCommand();
        } else {
            Commands->Delete(0);
            ReturnCommandToPool(head);
        }
    }
    // A seize still pending for an empty queue is withdrawn, so the instrument is not handed to a
    // connector with nothing to send.
    if (!FSeized && Seizing && Commands->Count() == 0)
        Release(-1);
}

// Returns at once when idle. The loop ends when Release closes the window (ModalWaitForm changes),
// when Abort is pressed, or, without a window, when WaitAborted is set during processEvents.
void TCustomVEXOConnector::WaitFor(bool ShowWaitForm, const QString& WaitCaption) {
    WaitAborted = false;
    const auto busy = [this] { return FSeized || Seizing; };
    if (!busy())
        return;
    TWaitHandle window = 0;
    if (ShowWaitForm) {
        window = UiHooks().ShowWait(WaitCaption, 0, wpCommunication, true);
        ModalWaitForm = window;
    }
    while (busy()) {
        if (window != 0) {
            if (ModalWaitForm != window)
                break;  // closed with OK by Release
            if (UiHooks().WaitAborted(window)) {
                WaitAborted = true;
                break;
            }
        } else if (WaitAborted) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(WaitPollMilliseconds);
    }
    if (window != 0 && ModalWaitForm == window)
        CloseModalWait();
}

// The field is cleared before the window closes, so WaitFor's loop sees the change and a second
// call closes nothing.
void TCustomVEXOConnector::CloseModalWait() {
    const TWaitHandle window = ModalWaitForm;
    ModalWaitForm = 0;
    if (window != 0)
        UiHooks().CloseWait(window);
}
