// The engine's command queue. Only the item at index 0 (the top) is ever worked on; the
// placement operations put engine-generated commands in front of, behind or around it. What
// the engine learns of the head (protocol version, temperatures, its file table, the running
// analogue scan) is the engine's THeadState, not the queue's.
#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "engine/VexoCommand.h"
#include "foundation/AdvancedList.h"
#include "foundation/DateTime.h"

struct TEngineParts;

// Called with the parameter name and the parameter text of every SET before it is parsed.
using TOnSetCommand = std::function<void(const QString& Command, const QString& Parameters)>;

class TVexoCommands : public TAdvancedListOf<TVexoCommand> {
public:
    // A command text's parts in a batch are separated by this character (FS).
    static constexpr QChar BatchSeparator = QChar(0x1C);

    TVexoCommands();
    ~TVexoCommands() override;

    TOnSetCommand OnSetCommand;
    bool AutoRange = false;
    bool AutoSettleStopped = false;
    bool AScanStopped = false;

    // What the rows' parse steps work on (set by the engine that owns the queue); without it
    // a text is resolved to its row but not parsed.
    const TEngineParts* Parts = nullptr;
    // Whether requests are framed by the DLE codec (false over a link of bare payloads).
    bool FramedRequests = true;
    // The reply time-out a new command starts with, in seconds.
    int DefaultTimeout = 5;

    // Whether a STOP waits in the queue: it has already stopped what runs now, and a scan that
    // starts before the STOP runs was asked for before it and must not outlive it.
    bool StopQueued() const;

    int DefaultRetries() const { return FDefaultRetries; }
    // Clamps to 1..20.
    void SetDefaultRetries(int Value);

    // The general form: a text containing FS is a batch and returns nullptr; index -1 appends.
    TVexoCommand* AddCommand(const QString& Text, int ClientID, int Index, int Code, TClientHandle Client,
                             bool IgnoreError, int Retries);
    TVexoCommand* AddCommand(int Code);
    TVexoCommand* AddCommand(const QString& Text, int ClientID, TClientHandle Client);
    TVexoCommand* AddCommand(const QString& Text);
    // Directly in front of `Command`, so that it runs first.
    TVexoCommand* AddCommandBefore(const QString& Text, TVexoCommand* Command);
    TVexoCommand* AddCommandBefore(int Code, TVexoCommand* Command);
    // As AddCommandBefore, with `Parent` as the new command's parent; the code form also
    // copies the parent's NoProcessing.
    TVexoCommand* AddChildCommandBefore(const QString& Text, TVexoCommand* Parent);
    TVexoCommand* AddChildCommandBefore(int Code, TVexoCommand* Parent);
    // Each text in front of `Command`, in list order.
    void AddCommandsBefore(const QStringList& Texts, TVexoCommand* Command);
    // Directly behind `Command` (appended when it is last).
    TVexoCommand* AddCommandAfter(int Code, TVexoCommand* Command);
    TVexoCommand* AddCommandAfter(const QString& Text, TVexoCommand* Command);
    // The list at the head of the queue in its order; item k of N gets Progress
    // trunc(100 (k + 1) / N) and the progress text.
    void AddCommandsToTop(const QStringList& Texts, const QString& ProgressText);
    void AddCommands(const QStringList& Texts);

    TVexoCommand* Next() const { return Count() > 0 ? Items(0) : nullptr; }
    TVexoCommand* LastCommand() const { return Count() > 0 ? Items(Count() - 1) : nullptr; }

    QString GetItemText(int index, int field) const override;

private:
    TVexoCommand* NewCommand(const QString& Text, int ClientID, int Code, TClientHandle Client,
                             bool IgnoreError, int Retries);
    int IndexAfter(TVexoCommand* Command) const;

    int FDefaultRetries = 0;
};
