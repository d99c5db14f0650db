/*
 * Builds, splits and queues engine commands. Every entry point funnels into the seven-argument
 * AddCommand, which splits a text at BatchSeparator into several queued commands, builds each one
 * through NewCommand with the list's defaults for timeout, auto range and retries, resolves STOP
 * at once, and appends or inserts it. The Before and After helpers turn a neighbour command into
 * an insert position, and the Child variants also link the new command to its parent. The list
 * shows one column whose text comes from each command's DisplayText.
 */
#include "engine/VexoCommands.h"

#include <algorithm>

#include "engine/CommandCodes.h"
#include "foundation/ListTeardown.h"

TVexoCommands::TVexoCommands()
    : TAdvancedListOf<TVexoCommand>(true) {
    // One column, matched by FFieldCount; GetItemText ignores the field index.
    FFieldTitles = {QStringLiteral("Command")};
    FFieldCount = 1;
}

TVexoCommands::~TVexoCommands() {
    // The items go before the state their destructors could still look at.
    ClearInDestructor(*this);
}

void TVexoCommands::SetDefaultRetries(int Value) {
    // For example 0 gives 1 and 50 gives 20.
    FDefaultRetries = std::clamp(Value, 1, 20);
}

TVexoCommand* TVexoCommands::NewCommand(const QString& Text, int ClientID, int Code, TClientHandle Client,
                                        bool IgnoreError, int Retries) {
    // Not in the list yet; AddCommand queues it.
    auto* command = new TVexoCommand;
    command->FullCommand = Text;
    command->Retries = Retries;
    command->IgnoreError = IgnoreError;
    command->Socket = Client;
    command->Commands = this;
    command->CommandType = Code;
    // Left at -1 so ResolveSendPacket can take a head opcode from CommandType later.
    command->VexoCommandType = -1;
    command->Timeout = DefaultTimeout;
    command->Channel = 1;
    command->RepeatCount = 1;
    command->ClientID = ClientID;
    command->AutoRange = AutoRange;
    return command;
}

TVexoCommand* TVexoCommands::AddCommand(const QString& Text, int ClientID, int Index, int Code,
                                        TClientHandle Client, bool IgnoreError, int Retries) {
    const qsizetype separator = Text.indexOf(BatchSeparator);
    if (separator >= 0) {
        // Every part runs; only the last one carries the client and is answered. What follows
        // a separator is taken trimmed, so blanks around the parts do not make commands.
        qsizetype last = Text.size() - 1;
        // Trailing blanks are cut so a separator followed only by blanks adds no empty command;
        // with "A", separator, "B" the loop queues A as a member and B is queued after it as the
        // end.
        while (last >= 0 && Text.at(last).isSpace()) {
            --last;
        }
        qsizetype position = separator + 1;
        const auto skipBlanks = [&] {
            while (position <= last && Text.at(position).isSpace()) {
                ++position;
            }
        };
        skipBlanks();
        QString part = Text.left(separator);
        while (position <= last) {
            // A part never holds the separator, so the recursion takes the single-command path and
            // appends it; members carry no client and no code.
            TVexoCommand* member = AddCommand(part, ClientID, -1, -1, nullptr, IgnoreError, Retries);
            member->InBatch = true;
            const qsizetype next = Text.indexOf(BatchSeparator, position);
            // No separator left in the trimmed range: the rest is the final part.
            if (next < 0 || next > last) {
                part = Text.mid(position, last + 1 - position);
                position = last + 1;
            } else {
                part = Text.mid(position, next - position);
                position = next + 1;
                skipBlanks();
            }
        }
        TVexoCommand* end = AddCommand(part, ClientID, -1, -1, Client, IgnoreError, Retries);
        end->BatchEnd = true;
        // Callers get nullptr for a batch and must check, as AddChildCommandBefore with a text and
        // AddCommandsToTop do.
        return nullptr;
    }

    TVexoCommand* command = NewCommand(Text, ClientID, Code, Client, IgnoreError, Retries);
    // STOP acts the moment it is queued: it must reach the command running now, not wait
    // behind it.
    if (Text.toUpper() == QLatin1String("STOP")) {
        command->Resolve();
    }
    if (Index < 0 || Index >= Count()) {
        // Made just now, so not queued yet: Add's search for a duplicate would make queueing a
        // batch of many parts quadratic in its parts.
        AppendItem(command);
    } else {
        Insert(Index, command);
    }
    return command;
}

bool TVexoCommands::StopQueued() const {
    for (int i = 0; i < Count(); ++i) {
        // A linear scan over every queued command.
        if (Items(i)->CommandType == vexo::ecStop) {
            return true;
        }
    }
    return false;
}

TVexoCommand* TVexoCommands::AddCommand(int Code) {
    return AddCommand(QString(), 0, -1, Code, nullptr, false, FDefaultRetries);
}

TVexoCommand* TVexoCommands::AddCommand(const QString& Text, int ClientID, TClientHandle Client) {
    return AddCommand(Text, ClientID, -1, -1, Client, false, FDefaultRetries);
}

TVexoCommand* TVexoCommands::AddCommand(const QString& Text) {
    return AddCommand(Text, 0, -1, -1, nullptr, false, FDefaultRetries);
}

TVexoCommand* TVexoCommands::AddCommandBefore(const QString& Text, TVexoCommand* Command) {
    // A command not in the list gives -1, raised to 0, so the new command goes to the front.
    return AddCommand(Text, 0, std::max(IndexOf(Command), 0), -1, nullptr, false, FDefaultRetries);
}

TVexoCommand* TVexoCommands::AddCommandBefore(int Code, TVexoCommand* Command) {
    return AddCommand(QString(), 0, std::max(IndexOf(Command), 0), Code, nullptr, false, FDefaultRetries);
}

TVexoCommand* TVexoCommands::AddChildCommandBefore(const QString& Text, TVexoCommand* Parent) {
    TVexoCommand* child = AddCommandBefore(Text, Parent);
    if (child) {
        child->Parent = Parent;
    }
    return child;
}

TVexoCommand* TVexoCommands::AddChildCommandBefore(int Code, TVexoCommand* Parent) {
    TVexoCommand* child = AddCommandBefore(Code, Parent);
    // No null check is needed: the text is empty, so it holds no separator and AddCommand returns
    // a command.
    child->Parent = Parent;
    if (Parent) {
        // Only this variant copies NoProcessing from the parent.
        child->NoProcessing = Parent->NoProcessing;
    }
    return child;
}

void TVexoCommands::AddCommandsBefore(const QStringList& Texts, TVexoCommand* Command) {
    for (const QString& text : Texts) {
        // Each text goes in just before Command's current position, so the texts keep their order
        // ahead of it.
        AddCommandBefore(text, Command);
    }
}

int TVexoCommands::IndexAfter(TVexoCommand* Command) const {
    const int index = IndexOf(Command);
    // -1 for a missing or last command makes AddCommand append, which for the last one is the same
    // as after it.
    return index < 0 || index + 1 >= Count() ? -1 : index + 1;
}

TVexoCommand* TVexoCommands::AddCommandAfter(int Code, TVexoCommand* Command) {
    return AddCommand(QString(), 0, IndexAfter(Command), Code, nullptr, false, FDefaultRetries);
}

TVexoCommand* TVexoCommands::AddCommandAfter(const QString& Text, TVexoCommand* Command) {
    return AddCommand(Text, 0, IndexAfter(Command), -1, nullptr, false, FDefaultRetries);
}

void TVexoCommands::AddCommandsToTop(const QStringList& Texts, const QString& ProgressText) {
    const auto total = static_cast<int>(Texts.size());
    // Inserted from last to first at index 0, so the texts end up in their given order at the
    // front; with 4 texts progress reads 25, 50, 75, 100, and an empty list runs no division.
    for (int k = total - 1; k >= 0; --k) {
        TVexoCommand* command = AddCommand(Texts.at(k), 0, 0, -1, nullptr, false, FDefaultRetries);
        if (command) {
            command->Progress = 100 * (k + 1) / total;
            command->ProgressInfo = ProgressText;
        }
    }
}

void TVexoCommands::AddCommands(const QStringList& Texts) {
    for (const QString& text : Texts) {
        AddCommand(text);
    }
}

QString TVexoCommands::GetItemText(int index, int field) const {
    Q_UNUSED(field);
    return Items(index)->DisplayText();
}
