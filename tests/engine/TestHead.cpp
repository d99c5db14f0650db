/*
 * A scripted head for engine tests: it records every payload sent and picks each answer from
 * one-shot scripted entries first, then from standing replies per opcode. Answers arrive on a
 * zero-delay timer in FContext, so the engine sees them after Send returns. Each link loss bumps
 * FGeneration, which discards answers queued before the loss. A dropped answer leaves
 * FAwaitingTimeout set until FireTimeout or AnswerLate resolves it.
 */
#include "tests/engine/TestHead.h"

#include <utility>

#include <QTimer>

#include "engine/VexoCommand.h"
#include "foundation/Exceptions.h"

namespace enginetest {

TTestHead::TTestHead() = default;
TTestHead::~TTestHead() = default;

// The opcode is the third byte, so "01 00 66 01 02" gives 0x66; a payload of two bytes or fewer
// gives -1.
QList<int> TTestHead::SentOpcodes() const {
    QList<int> opcodes;
    for (const QByteArray& payload : FSent) {
        opcodes.append(payload.size() > 2 ? static_cast<quint8>(payload.at(2)) : -1);
    }
    return opcodes;
}

int TTestHead::SentCount(int Opcode) const {
    return static_cast<int>(SentOpcodes().count(Opcode));
}

// Only records the target; no link event is raised here.
bool TTestHead::Connect(const TLinkTarget& Target) {
    ++Connects;
    LastTarget = Target;
    FUp = ConnectSucceeds;
    return FUp;
}

// LinkLost fires only when the link is up, so repeated calls report once.
void TTestHead::Disconnect() {
    ++Disconnects;
    if (FUp) {
        FUp = false;
        ++FGeneration;
        Events()->LinkLost();
    }
}

// Same effect as Disconnect, counted separately.
void TTestHead::Abandon() {
    ++Abandons;
    if (FUp) {
        FUp = false;
        ++FGeneration;
        Events()->LinkLost();
    }
}

void TTestHead::Send(TVexoCommand& Command) {
    // SendFailure is one-shot: exchange empties it, and the throwing call neither counts an
    // attempt nor records the payload.
    if (!SendFailure.isEmpty()) {
        throw Exception(std::exchange(SendFailure, QString()));
    }
    ++Command.Attempt;
    FSent.append(Command.SendPacket);
    const int opcode = Command.SendPacket.size() > 2 ? static_cast<quint8>(Command.SendPacket.at(2)) : -1;
    THeadAnswer answer = THeadAnswer::WithData(FReplies.count(opcode) ? FReplies[opcode] : QByteArray());
    // The first entry matching the opcode, or the wildcard -1, is used and removed; the break is
    // needed because erase invalidates it.
    for (auto it = FScripted.begin(); it != FScripted.end(); ++it) {
        if (it->first == opcode || it->first == -1) {
            answer = it->second;
            FScripted.erase(it);
            break;
        }
    }
    if (answer.Kind == THeadAnswer::Drop) {
        FAwaitingTimeout = true;
        return;
    }
    const quint64 generation = FGeneration;
    QTimer::singleShot(0, &FContext, [this, answer, generation] {
        if (generation == FGeneration) {
            Deliver(answer);
        }
    });
}

// Damaged always passes the Checked policy with the first flag false, ignoring Policy().
void TTestHead::Deliver(const THeadAnswer& Answer) {
    switch (Answer.Kind) {
    case THeadAnswer::Reply:
        Events()->LinkReply(Answer.Data, true, false, Policy());
        break;
    case THeadAnswer::Nak:
        Events()->LinkReply(Answer.Data, true, true, Policy());
        break;
    case THeadAnswer::Damaged:
        Events()->LinkReply(Answer.Data, false, false, transport::CrcPolicy::Checked);
        break;
    case THeadAnswer::Restart:
        SendRestartNotice();
        break;
    case THeadAnswer::Lost:
        DropLink();
        break;
    case THeadAnswer::Drop:
        break;
    }
}

void TTestHead::FireTimeout() {
    if (FAwaitingTimeout) {
        FAwaitingTimeout = false;
        Events()->LinkReplyTimeout();
    }
}

// This path is synchronous, unlike Send's timer, and does nothing unless an answer was dropped.
void TTestHead::AnswerLate(const THeadAnswer& Answer) {
    if (FAwaitingTimeout) {
        FAwaitingTimeout = false;
        Deliver(Answer);
    }
}

// This leaves FUp and FGeneration unchanged.
void TTestHead::SendRestartNotice() {
    FAwaitingTimeout = false;
    Events()->LinkHeadReset();
}

void TTestHead::DropLink() {
    FAwaitingTimeout = false;
    if (FUp) {
        FUp = false;
        ++FGeneration;
        Events()->LinkLost();
    }
}

// Unlike DropLink, this is unconditional: it bumps the generation even when the link is already
// down, and raises LinkError.
void TTestHead::FailLink(const QString& Text) {
    FAwaitingTimeout = false;
    FUp = false;
    ++FGeneration;
    Events()->LinkError(Text);
}

}  // namespace enginetest
