// The dispatcher of TVexoConnection: it moves the queue one command at a time, processes the
// head's replies into reply texts, and finishes or fails the top command. Every path out of
// here answers a client command once and leaves no request marked as outstanding.
//
// Where event loops nest in the engine (vexo::ProcessEventsUntil, or a dialog's own loop):
//   WaitCommands (below)             until the queue is empty; DisconnectInstrument uses it
//                                    for the emission check. It lifts FDispatching meanwhile,
//                                    so that the replies it delivers can move the queue.
//   RunUserReset (below)             until the reply to RESET has come; entered from inside
//                                    the dispatcher with FDispatching held.
//   TcpFramedLink::Open              until the TCP adapter answers the connect (at most
//                                    its ConnectWait), from THeadLinkCycle::Connect; entered
//                                    from ConnectInstrument with Connecting held, often from
//                                    inside the dispatcher.
//   AskYesNo (DisconnectInstrument)  the application's question about the emission.
// Waits that do not run the event loop (PlainSleep: the retry delay, the pause between
// reconnects, a command's PostDelay and the user-reset recovery sleep) deliver nothing; the
// link's replies wait in the socket or port meanwhile.
//
// The guards, each a flag set on entry and cleared by a qScopeGuard on every way out (a wait
// that lifts one restores it the same way):
//   FDispatching / FDispatchAgain    ProcessNextCommand: a call from inside the dispatcher (a
//                                    reply processed, a command finished) asks for another
//                                    pass of its loop instead of nesting a second dispatcher.
//   Connecting                       ConnectInstrument: a second connect during the connect
//                                    wait returns at once, and the dispatcher only queues
//                                    requests until the connection is up.
//   ProcessingCommand                ClientCommand: marks the intake of one client text (with
//                                    Last_Command) for whoever looks; it does not refuse a
//                                    request delivered by a wait inside the intake.
// InCommand (one request on the wire, cleared by its reply, time-out or the lost link) and
// InUserReset (the request on the wire is RESET) are state, not guards: the link's events
// clear them, and the dispatcher stays idle while InCommand is set.
#include <algorithm>
#include <optional>

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>

#include "engine/CommandCodes.h"
#include "engine/VirtualInstrument.h"
#include "engine/vexoInterface.h"
#include "foundation/EventWait.h"
#include "foundation/Exceptions.h"

namespace {

// An answer still to be given: taken before the queue changes, delivered after.
struct TPendingAnswer {
    TClientHandle Client;
    int ClientID;
};

bool IsConnectionQuery(const TVexoCommand& Command) {
    return Command.VexoCommandType == vexo::opReadVersion || Command.VexoCommandType == vexo::opReadID;
}

}  // namespace

void TVexoConnection::ProcessNextCommand() {
    if (FDispatching) {
        FDispatchAgain = true;
        return;
    }
    FDispatching = true;
    const auto release = qScopeGuard([this] { FDispatching = false; });
    do {
        FDispatchAgain = false;
        if (DispatchStep() == TStepOutcome::Again) {
            FDispatchAgain = true;
        }
    } while (FDispatchAgain);
}

TVexoConnection::TStepOutcome TVexoConnection::DispatchStep() {
    if (VirtualMode()) {
        // The virtual instrument answers from its timer, a few commands per tick, so that it
        // paces the client like a head would.
        if (!VirtualNextCommandFlag) {
            VirtualNextCommandFlag = true;
            FVirtualTimer.start(FVirtual->AnswerTick);
            return TStepOutcome::Idle;
        }
        VirtualNextCommandFlag = false;
    }
    if (InCommand || FCommands.Count() == 0 || Connecting) {
        return TStepOutcome::Idle;
    }

    TVexoCommand* command = TopCommand();
    if (!command->Resolved) {
        command->Resolve();
        if (TopCommand() != command) {
            return TStepOutcome::Again;
        }
    }

    if (command->State == csTimeout || command->State == csFailed || command->State == csParseError) {
        if (command->Attempt < command->Retries && command->State != csParseError) {
            RetryWait(*command);
        } else {
            FailCommand();
            return TStepOutcome::Idle;
        }
    }

    TCommandContext context = CommandContext(*command);
    // A preparation may finish the command, which forgets its code; the virtual instrument
    // still answers by it.
    const int code = command->CommandType;
    if (const TCommandRow* row = vexo::CommandRowForCode(command->CommandType); row && row->Prepare) {
        TPrepareResult result = prFail;
        try {
            result = row->Prepare(context);
        } catch (const Exception& e) {
            command->SetResponse(e.Message());
        }
        if (result == prRestart) {
            return TStepOutcome::Again;
        }
        if (result == prFail) {
            FailCommand();
            return TStepOutcome::Idle;
        }
    }

    if (command->Socket) {
        LogDetail(command->FullCommand, lcClientCommand);
    }

    if (VirtualMode()) {
        AnswerVirtually(context, code);
        return TStepOutcome::Idle;
    }
    if (command->State == csFinished) {
        ProcessResponse();
        return TStepOutcome::Idle;
    }
    CloseStaleLink();
    if (!InstrumentConnected()) {
        Reconnect(command);
        return TStepOutcome::Idle;
    }
    command->State = csProcessing;
    if (!command->SendPacketResolved || command->SendPacket.isEmpty()) {
        FailCommand();
        return TStepOutcome::Idle;
    }
    InUserReset = command->VexoCommandType == vexo::opReset;
    try {
        DoVexoCommand();
    } catch (const Exception& e) {
        LogError(e.Message());
        InCommand = false;
        InUserReset = false;
        if (TopCommand() == command) {
            command->SetResponse(e.Message());
            command->State = csFailed;
            FailCommand();
        }
        return TStepOutcome::Idle;
    }
    if (InUserReset) {
        RunUserReset();
    }
    return TStepOutcome::Idle;
}

void TVexoConnection::RetryWait(TVexoCommand& Command) {
    Command.RetryDelay += 250;
    for (int waited = 0; waited < Command.RetryDelay; waited += 50) {
        PlainSleep(50);
    }
}

void TVexoConnection::Reconnect(TVexoCommand* Command) {
    while (TopCommand() && TopCommand()->Attempt < TopCommand()->Retries + 1 && !InstrumentConnected()) {
        TVexoCommand* waiting = TopCommand();
        ++waiting->Attempt;
        if (waiting->Attempt > 2) {
            PlainSleep(250);
        }
        ConnectInstrument(true);
        if (InstrumentConnected() && FCommands.IndexOf(waiting) >= 0) {
            waiting->Attempt = 0;
        }
    }
    if (!InstrumentConnected()) {
        FCommands.AScanStopped = true;
        if (TopCommand()) {
            FailCommand();
        }
    }
    Q_UNUSED(Command);
}

void TVexoConnection::RunUserReset() {
    // The reply to RESET is processed as it arrives; the dispatcher waits for it here and only
    // then lets the head restart and drops the link.
    ProcessEventsUntil([this] { return !InCommand; });
    InUserReset = false;
    ResetRecovery();
}

void TVexoConnection::ResetRecovery() {
    // The head needs this long to come back; nothing is sent to it meanwhile.
    PlainSleep(ResetRecoveryDelay);
    DisconnectInstrument(false);
}

void TVexoConnection::DoVexoCommand() {
    TVexoCommand* command = TopCommand();
    if (!command) {
        return;
    }
    LastInstrumentCommunicationTime.Touch();
    LastSentCommand = command->SendPacketAsHex();
    if (VirtualMode()) {
        return;
    }
    if (InCommand) {
        throw Exception(QStringLiteral("Command is still active!"));
    }
    InCommand = true;
    FBusy = true;
    LastCommandFailed = false;
    try {
        FLink->Send(*command);
    } catch (...) {
        InCommand = false;
        throw;
    }
}

void TVexoConnection::ProcessResponse() {
    TVexoCommand* command = TopCommand();
    if (!command) {
        return;
    }
    if (command->PostDelay > 0) {
        PlainSleep(command->PostDelay);
    }
    QString reply;
    if (command->CommandType == vexo::ecFinished) {
        reply = command->Response();
    } else if (command->CommandType == vexo::ecUnresolved) {
        reply = vexo::UnknownCommandReply();
    } else {
        reply = command->SimpleReply ? QStringLiteral("OK") : QString();
        const TCommandRow* row = vexo::CommandRowForCode(command->CommandType);
        if (row && row->Reply) {
            TReplyResult result = rrFail;
            TCommandContext context = CommandContext(*command);
            try {
                result = row->Reply(context, reply);
            } catch (const Exception& e) {
                command->SetResponse(e.Message());
            }
            if (result == rrFail) {
                if (TopCommand() == command) {
                    command->State = csFailed;
                    FailCommand();
                }
                return;
            }
        } else if (!command->SimpleReply) {
            reply = command->Response();
        }
    }
    FinishCommand(reply);
}

void TVexoConnection::FinishCommand(const QString& ReplyText) {
    TVexoCommand* command = TopCommand();
    if (command) {
        const QString text = ReplyText.isEmpty() ? QStringLiteral("<no data>") : ReplyText;
        // A client command that runs again (a read repeated for want of a conversion) is
        // answered by its last run only: one reply per client command.
        const bool runsAgain = command->RepeatCount > 1;
        if (!command->Socket) {
            if (command->ForceLog) {
                Log(text);
            }
            SendProgressFeedback(command->ProgressInfo);
        } else if (!command->SendRawData && !runsAgain) {
            SendReply(command->Socket, command->ClientID, text);
        }
        // The receiver of the reply may have let the event loop run: the command may be gone.
        if (const int index = FCommands.IndexOf(command); index >= 0) {
            if (--command->RepeatCount > 0) {
                command->Attempt = 1;
                command->State = csPending;
            } else {
                FCommands.Delete(index);
            }
        }
    }
    ProcessNextCommand();
}

void TVexoConnection::DeleteThrough(int LastIndex) {
    for (int i = std::min(LastIndex, FCommands.Count() - 1); i >= 0; --i) {
        FCommands.Delete(i);
    }
}

void TVexoConnection::FailCommand() {
    InCommand = false;
    FBusy = false;
    LastCommandFailed = true;
    TVexoCommand* command = TopCommand();
    if (!command) {
        return;
    }

    QString text = command->Response().isEmpty() ? QStringLiteral("failed") : command->Response();
    if (!text.startsWith(u'!')) {
        text.prepend(u'!');
    }

    // Who hears of it: the command's client, or for a batch member the batch's last command.
    // Client commands behind the top that a dropped queue takes with it: each still gets its
    // one answer.
    const auto QueuedClients = [this](const TVexoCommand* answered) {
        QList<TPendingAnswer> list;
        for (int i = 1; i < FCommands.Count(); ++i) {
            const TVexoCommand* queued = FCommands.Items(i);
            if (queued->Socket && queued != answered) {
                list.append({queued->Socket, queued->ClientID});
            }
        }
        return list;
    };

    std::optional<TPendingAnswer> answer;
    const TVexoCommand* answered = nullptr;
    int lastIndex = 0;
    if (command->Socket) {
        answer = TPendingAnswer{command->Socket, command->ClientID};
        answered = command;
    } else if (command->InBatch) {
        for (int i = 0; i < FCommands.Count(); ++i) {
            const TVexoCommand* member = FCommands.Items(i);
            if (member->BatchEnd) {
                if (member->Socket) {
                    answer = TPendingAnswer{member->Socket, member->ClientID};
                }
                answered = member;
                lastIndex = i;
                break;
            }
        }
    }

    if (command->Parent && command->Attempt >= command->Retries && FCommands.IndexOf(command->Parent) >= 0) {
        command->Parent->State = csFailed;
        command->Parent->Attempt = command->Parent->Retries + 1;
    }
    if (!command->SilentFail) {
        LogError(text);
    }

    if (IsConnectionQuery(*command)) {
        // Without the head's version or identity nothing else can be trusted.
        const QList<TPendingAnswer> others = QueuedClients(answered);
        DropQueue();
        LogError(QStringLiteral("Connection opened but communication failed!"));
        DisconnectInstrument(false);
        if (answer) {
            SendReply(answer->Client, answer->ClientID, text);
        }
        for (const TPendingAnswer& other : others) {
            SendReply(other.Client, other.ClientID, text);
        }
        return;
    }

    if (InstrumentConnected()) {
        DeleteThrough(lastIndex);
        if (answer) {
            SendReply(answer->Client, answer->ClientID, text);
        }
        ProcessNextCommand();
        return;
    }

    const QList<TPendingAnswer> others = QueuedClients(answered);
    DropQueue();
    if (answer) {
        SendReply(answer->Client, answer->ClientID, text);
    }
    for (const TPendingAnswer& other : others) {
        SendReply(other.Client, other.ClientID, text);
    }
}

void TVexoConnection::DropQueue() {
    const TVexoCommand* top = TopCommand();
    if (!top || !top->SilentFail) {
        LogError(QStringLiteral("Connection failed"));
    }
    FCommands.Clear();
    FLink->Abandon();
}

void TVexoConnection::WaitCommands() {
    // The dispatcher may run from the events delivered here even when this wait was entered
    // from inside it.
    const bool wasDispatching = FDispatching;
    FDispatching = false;
    const auto restore = qScopeGuard([this, wasDispatching] { FDispatching = wasDispatching; });
    ProcessEventsUntil([this] {
        if (!InCommand && FCommands.Count() > 0 && !FDispatching) {
            ProcessNextCommand();
        }
        return !InCommand && FCommands.Count() == 0;
    });
}

void TVexoConnection::AnswerVirtually(TCommandContext& Context, int Code) {
    TVexoCommand* command = &Context.Command;
    QString reply;
    try {
        reply = FVirtual->Answer(Context, Code);
    } catch (const Exception& e) {
        if (TopCommand() != command) {
            return;
        }
        // The commands this one works for fail with it; they tell the client why, not just
        // that something failed ("Unable to locate virtualscan.csv" for a reading).
        command->SetResponse(e.Message());
        for (TVexoCommand* parent = command->Parent;
             parent && FCommands.IndexOf(parent) >= 0 && parent->Response().isEmpty();
             parent = parent->Parent) {
            parent->SetResponse(e.Message());
        }
        command->State = csFailed;
        FailCommand();
        return;
    }
    FinishCommand(reply);
}

void TVexoConnection::OnVirtualTimer() {
    // A leak scan on the virtual instrument reports at most ten points a second, as a head's
    // reading rate would allow.
    if (FVirtual->WaitsForLeakPoint(Head, FCommands)) {
        return;
    }
    for (int i = 0; i < 3 && VirtualNextCommandFlag; ++i) {
        ProcessNextCommand();
    }
    if (!VirtualNextCommandFlag) {
        FVirtualTimer.stop();
    }
}
