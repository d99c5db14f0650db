// A head for the engine's unit tests: it takes the bare request payloads (no framing) and
// answers as the test scripts it, through the engine's link events, one event-loop turn later
// as a real link would.
//
// Hooks:
//   Script(opcode, answer)      the next request with that opcode (-1: any) gets this answer
//   SetReply(opcode, data)      the standing reply data for an opcode (default: no data)
//   Sent(), SentOpcodes()       every request payload so far, and their opcodes
//   FireTimeout()               the request left unanswered (Drop) times out now
//   AnswerLate(answer)          the request left unanswered (Drop) gets this answer now
//   SendRestartNotice()         the head announces a restart
//   DropLink(), FailLink(text)  the connection drops / fails with a socket error
//   ConnectSucceeds, Connects, Disconnects, Abandons   connect outcome and counters
//   SendFailure                 when set, the next request cannot be handed over: Send raises it
//   Unchecked                   replies come under the unchecked (TCP) CRC policy
#pragma once

#include <deque>
#include <map>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "engine/EngineLink.h"

namespace enginetest {

struct THeadAnswer {
    enum TKind { Reply, Nak, Damaged, Drop, Restart, Lost };
    TKind Kind = Reply;
    QByteArray Data;

    static THeadAnswer WithData(QByteArray bytes) { return {Reply, std::move(bytes)}; }
    static THeadAnswer Refused() { return {Nak, {}}; }
    static THeadAnswer Broken(QByteArray bytes = {}) { return {Damaged, std::move(bytes)}; }
    static THeadAnswer Silent() { return {Drop, {}}; }
};

class TTestHead : public TEngineLink {
public:
    TTestHead();
    ~TTestHead() override;

    void Script(int Opcode, const THeadAnswer& Answer) { FScripted.push_back({Opcode, Answer}); }
    void SetReply(int Opcode, const QByteArray& Data) { FReplies[Opcode] = Data; }
    const QList<QByteArray>& Sent() const { return FSent; }
    QList<int> SentOpcodes() const;
    int SentCount(int Opcode) const;
    void ClearSent() { FSent.clear(); }

    void FireTimeout();
    void AnswerLate(const THeadAnswer& Answer);
    void SendRestartNotice();
    void DropLink();
    void FailLink(const QString& Text);

    bool ConnectSucceeds = true;
    QString SendFailure;
    bool Unchecked = false;
    int Connects = 0;
    int Disconnects = 0;
    int Abandons = 0;
    TLinkTarget LastTarget;

    bool Framed() const override { return false; }
    bool Connect(const TLinkTarget& Target) override;
    void Disconnect() override;
    void Abandon() override;
    bool IsUp() const override { return FUp; }
    void Send(TVexoCommand& Command) override;

private:
    void Deliver(const THeadAnswer& Answer);
    transport::CrcPolicy Policy() const {
        return Unchecked ? transport::CrcPolicy::Unchecked : transport::CrcPolicy::Checked;
    }

    QObject FContext;  // scheduled answers die with the head
    bool FUp = false;
    quint64 FGeneration = 0;  // bumped when the link goes down: answers in flight are lost
    bool FAwaitingTimeout = false;
    std::deque<std::pair<int, THeadAnswer>> FScripted;
    std::map<int, QByteArray> FReplies;
    QList<QByteArray> FSent;
};

}  // namespace enginetest
