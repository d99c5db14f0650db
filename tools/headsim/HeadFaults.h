// Faults the simulated head can put into its replies, chosen per run (command-line rules)
// or per request (a test arms the next reply to one opcode). One fault at most acts on a
// reply; armed one-shot faults go before standing rules.
//
// Hooks, one line each:
//   drop          the head does the request but its reply is lost
//   delay=MS      the reply leaves MS milliseconds late
//   corrupt-crc   the reply's CRC bytes are inverted
//   nak           the head refuses: NAK header, the request is not carried out
//   garbage[=HEX] bytes (default 00 7F 55 AA) go on the wire right before the reply frame
//   restart       instead of replying the head restarts and sends "RESET"; the rest of a
//                 reply still leaving (split, delayed) is lost, as with a real restart
//   disconnect    the head does the request, then the link drops (TCP closed, pty hung up)
//   split=N       the reply frame leaves in pieces of N bytes, a few milliseconds apart
#pragma once

#include <optional>
#include <random>

#include <QByteArray>
#include <QList>
#include <QString>

namespace headsim {

enum class FaultKind { Drop, Delay, CorruptCrc, Nak, Garbage, Restart, Disconnect, Split };

struct HeadFault {
    FaultKind Kind = FaultKind::Drop;
    int DelayMs = 0;     // Delay
    QByteArray Garbage;  // Garbage
    int PieceSize = 1;   // Split

    static HeadFault Drop() { return Of(FaultKind::Drop); }
    static HeadFault Delayed(int ms) {
        HeadFault f = Of(FaultKind::Delay);
        f.DelayMs = ms;
        return f;
    }
    static HeadFault CorruptCrc() { return Of(FaultKind::CorruptCrc); }
    static HeadFault Nak() { return Of(FaultKind::Nak); }
    static HeadFault GarbageBefore(QByteArray bytes = {});
    static HeadFault Restart() { return Of(FaultKind::Restart); }
    static HeadFault Disconnect() { return Of(FaultKind::Disconnect); }
    static HeadFault Split(int pieceSize) {
        HeadFault f = Of(FaultKind::Split);
        f.PieceSize = pieceSize;
        return f;
    }

private:
    static HeadFault Of(FaultKind kind) {
        HeadFault f;
        f.Kind = kind;
        return f;
    }
};

struct FaultRule {
    HeadFault Fault;
    int Opcode = -1;           // the opcode whose replies it hits; -1 any
    int Every = 1;             // hits every Nth matching request (the Nth, 2Nth, ...)
    int Remaining = -1;        // hits left; -1 without limit
    double Probability = 1.0;  // chance that a due hit happens
    int Seen = 0;              // matching requests so far
};

class FaultPlan {
public:
    void Add(const FaultRule& rule) { FRules.append(rule); }
    // The next reply to the opcode (-1 any) gets the fault, once.
    void Once(int opcode, const HeadFault& fault);
    void Clear();
    bool IsEmpty() const { return FOnce.isEmpty() && FRules.isEmpty(); }
    const QList<FaultRule>& Rules() const { return FRules; }

    // The fault for the reply to this request, if any; counts the request against the rules.
    std::optional<HeadFault> Next(quint8 opcode, std::mt19937_64& random);

private:
    QList<FaultRule> FOnce;
    QList<FaultRule> FRules;
};

// Reads a rule written as KIND[=ARG][,opcode=N][,every=N][,count=N][,rate=P]; numbers may be
// decimal or 0x hexadecimal. On failure returns nothing and sets `error`.
std::optional<FaultRule> ParseFaultRule(const QString& text, QString& error);

// The --help text for faults, one line per hook.
QString FaultHelp();

}  // namespace headsim
