/*
 * Turns fault rule text from the command line into FaultRule values and decides, reply by reply,
 * which injected fault applies. FaultPlan holds one-shot faults queued by Once alongside standing
 * rules. Next consults the one-shots first, in the order they were queued, and only when none
 * matches does it advance the standing rules. ParseFaultRule reads a kind with an optional value
 * followed by comma-separated options, and puts the first problem it finds into its error
 * argument. FaultHelp describes the same syntax for users.
 */
#include "tools/headsim/HeadFaults.h"

#include <QStringList>

namespace headsim {

namespace {

// Used when garbage is asked for without bytes, or with an empty list from code.
const QByteArray DefaultGarbage = QByteArray::fromHex("007F55AA");

struct KindName {
    FaultKind Kind;
    const char* Name;
    bool NeedsArgument;
};

// Only delay and split require a value. Garbage may take one, and the parser's default branch
// refuses one for every other kind.
constexpr KindName KindNames[] = {
    {FaultKind::Drop, "drop", false},
    {FaultKind::Delay, "delay", true},
    {FaultKind::CorruptCrc, "corrupt-crc", false},
    {FaultKind::Nak, "nak", false},
    {FaultKind::Garbage, "garbage", false},
    {FaultKind::Restart, "restart", false},
    {FaultKind::Disconnect, "disconnect", false},
    {FaultKind::Split, "split", true},
};

// Base 0 accepts C-style prefixes, so 16 and 0x10 both read as 16; surrounding blanks are trimmed
// first.
bool ParseNumber(const QString& text, int& value) {
    bool ok = false;
    value = text.trimmed().toInt(&ok, 0);
    return ok;
}

}  // namespace

HeadFault HeadFault::GarbageBefore(QByteArray bytes) {
    HeadFault f = Of(FaultKind::Garbage);
    f.Garbage = bytes.isEmpty() ? DefaultGarbage : std::move(bytes);
    return f;
}

// A one-shot fault is a rule that is removed from the queue as soon as it is used. A negative
// opcode matches any reply.
void FaultPlan::Once(int opcode, const HeadFault& fault) {
    FaultRule rule;
    rule.Fault = fault;
    rule.Opcode = opcode;
    rule.Remaining = 1;
    FOnce.append(rule);
}

void FaultPlan::Clear() {
    FOnce.clear();
    FRules.clear();
}

// The first matching one-shot is returned at once, so the standing rules neither see that reply
// nor count it.
std::optional<HeadFault> FaultPlan::Next(quint8 opcode, std::mt19937_64& random) {
    for (qsizetype i = 0; i < FOnce.size(); ++i) {
        if (FOnce[i].Opcode < 0 || FOnce[i].Opcode == opcode) {
            const HeadFault fault = FOnce[i].Fault;
            FOnce.removeAt(i);
            return fault;
        }
    }
    std::optional<HeadFault> hit;
    for (FaultRule& rule : FRules) {
        if (rule.Opcode >= 0 && rule.Opcode != opcode) {
            continue;
        }
        // Seen counts matching replies for every rule, even after an earlier rule has hit, so each
        // rule keeps its own every=N cadence. With Every 3, Seen values 1 and 2 are skipped and 3
        // hits; an Every below 1 acts as 1.
        ++rule.Seen;
        if (hit || rule.Remaining == 0 || rule.Seen % std::max(rule.Every, 1) != 0) {
            continue;
        }
        // A rule with a rate of 1 never draws, so the random sequence advances only for rules with
        // a lower rate.
        if (rule.Probability < 1.0 &&
            std::uniform_real_distribution<double>(0, 1)(random) >= rule.Probability) {
            continue;
        }
        // A rule with zero remaining no longer hits. A negative count is never decremented, so it
        // never runs out.
        if (rule.Remaining > 0) {
            --rule.Remaining;
        }
        // The first rule to hit wins; later matching rules only advance their Seen.
        hit = rule.Fault;
    }
    return hit;
}

std::optional<FaultRule> ParseFaultRule(const QString& text, QString& error) {
    const QStringList parts = text.split(QLatin1Char(','));
    const QString head = parts.first().trimmed();
    // The kind is matched without regard to case, and the value keeps its case.
    const QString kindName = head.section(QLatin1Char('='), 0, 0).toLower();
    const QString argument = head.section(QLatin1Char('='), 1);
    const bool hasArgument = head.contains(QLatin1Char('='));

    FaultRule rule;
    const KindName* kind = nullptr;
    for (const KindName& k : KindNames) {
        if (kindName == QLatin1String(k.Name)) {
            kind = &k;
        }
    }
    if (!kind) {
        error = QStringLiteral("unknown fault \"%1\"").arg(kindName);
        return std::nullopt;
    }
    if (kind->NeedsArgument && !hasArgument) {
        error = QStringLiteral("fault \"%1\" needs a value (%1=N)").arg(kindName);
        return std::nullopt;
    }
    rule.Fault.Kind = kind->Kind;
    switch (kind->Kind) {
    case FaultKind::Delay:
        // A delay may be zero or more milliseconds, while split pieces need at least one byte.
        if (!ParseNumber(argument, rule.Fault.DelayMs) || rule.Fault.DelayMs < 0) {
            error = QStringLiteral("bad delay \"%1\"").arg(argument);
            return std::nullopt;
        }
        break;
    case FaultKind::Split:
        if (!ParseNumber(argument, rule.Fault.PieceSize) || rule.Fault.PieceSize < 1) {
            error = QStringLiteral("bad piece size \"%1\"").arg(argument);
            return std::nullopt;
        }
        break;
    case FaultKind::Garbage: {
        const QByteArray hex = argument.toLatin1();
        // This replaces the whole Fault, kind included. With no value, the empty hex gives the
        // default bytes.
        rule.Fault = HeadFault::GarbageBefore(QByteArray::fromHex(hex));
        // The round trip refuses any value that fromHex would skip or change. 55AA passes because
        // the comparison is in lower case, while garbage= with nothing after it is refused.
        if (hasArgument && (hex.isEmpty() || QByteArray::fromHex(hex).toHex() != hex.toLower())) {
            error = QStringLiteral("bad garbage bytes \"%1\" (hexadecimal, e.g. 55aa)").arg(argument);
            return std::nullopt;
        }
        break;
    }
    default:
        if (hasArgument) {
            error = QStringLiteral("fault \"%1\" takes no value").arg(kindName);
            return std::nullopt;
        }
    }

    // Options may come in any order, and a repeated key overrides the earlier one. An option
    // without = gets an empty value and fails as a bad value.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString key = parts[i].section(QLatin1Char('='), 0, 0).trimmed().toLower();
        const QString value = parts[i].section(QLatin1Char('='), 1).trimmed();
        bool ok = false;
        if (key == QLatin1String("opcode")) {
            ok = ParseNumber(value, rule.Opcode) && rule.Opcode >= 0 && rule.Opcode <= 0xFF;
        } else if (key == QLatin1String("every")) {
            ok = ParseNumber(value, rule.Every) && rule.Every >= 1;
        } else if (key == QLatin1String("count")) {
            ok = ParseNumber(value, rule.Remaining) && rule.Remaining >= 1;
        } else if (key == QLatin1String("rate")) {
            rule.Probability = value.toDouble(&ok);
            ok = ok && rule.Probability > 0 && rule.Probability <= 1;
        } else {
            error = QStringLiteral("unknown fault option \"%1\"").arg(key);
            return std::nullopt;
        }
        if (!ok) {
            error = QStringLiteral("bad value \"%1\" for %2").arg(value, key);
            return std::nullopt;
        }
    }
    return rule;
}

// Help text for the rule syntax that ParseFaultRule accepts.
QString FaultHelp() {
    return QStringLiteral(
        "Faults (--fault KIND[=ARG][,opcode=N][,every=N][,count=N][,rate=P], repeatable):\n"
        "  drop           the head does the request but its reply is lost\n"
        "  delay=MS       the reply leaves MS milliseconds late\n"
        "  corrupt-crc    the reply's CRC bytes are inverted\n"
        "  nak            the head refuses: NAK header, the request is not carried out\n"
        "  garbage[=HEX]  bytes (default 007f55aa) go on the wire right before the reply frame\n"
        "  restart        instead of replying the head restarts and sends \"RESET\"\n"
        "  disconnect     the head does the request, then the link drops (TCP closed, pty hung up)\n"
        "  split=N        the reply frame leaves in pieces of N bytes, a few milliseconds apart\n"
        "  opcode=N       only replies to this opcode (decimal or 0x..); default every opcode\n"
        "  every=N        only every Nth matching request; count=N at most N times;\n"
        "  rate=P         each due hit happens with probability P (0 < P <= 1)\n");
}

}  // namespace headsim
