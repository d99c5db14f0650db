// The simulated head's run options and fault rules: the command-line grammar and which
// replies a rule hits.
#include "tools/headsim/HeadOptions.h"

#include <gtest/gtest.h>

#include "tools/headsim/HeadFaults.h"
#include "tools/headsim/HeadSimulator.h"

using namespace headsim;

TEST(HeadFaults, RulesParseFromTheirText) {
    // The fields hold what the parser should produce. A rule text with no opcode or count gives -1
    // for that field, no every gives 1, and no rate gives a probability of 1.0.
    struct Case {
        const char* Rule;
        FaultKind Kind;
        int Opcode, Every, Remaining;
        double Probability;
        int Argument;  // delay or piece size
        QByteArray Garbage;
    };
    // Kind names match in any case ("NAK"), a space may follow a comma, and opcodes may be hex or
    // decimal. rate fills Probability and count fills Remaining. A bare garbage rule gets the
    // bytes 00 7F 55 AA, while garbage=hex uses the bytes given.
    const Case cases[] = {
        {"drop", FaultKind::Drop, -1, 1, -1, 1.0, 0, {}},
        {"delay=250,opcode=0x61", FaultKind::Delay, 0x61, 1, -1, 1.0, 250, {}},
        {"NAK,opcode=16,every=3,count=2", FaultKind::Nak, 16, 3, 2, 1.0, 0, {}},
        {"corrupt-crc, rate=0.25", FaultKind::CorruptCrc, -1, 1, -1, 0.25, 0, {}},
        {"garbage", FaultKind::Garbage, -1, 1, -1, 1.0, 0, QByteArray::fromHex("007F55AA")},
        {"garbage=10025a", FaultKind::Garbage, -1, 1, -1, 1.0, 0, QByteArray::fromHex("10025A")},
        {"restart,opcode=0xff", FaultKind::Restart, 0xFF, 1, -1, 1.0, 0, {}},
        {"disconnect,count=1", FaultKind::Disconnect, -1, 1, 1, 1.0, 0, {}},
        {"split=3", FaultKind::Split, -1, 1, -1, 1.0, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rule);
        QString error;
        const std::optional<FaultRule> rule = ParseFaultRule(QString::fromLatin1(c.Rule), error);
        ASSERT_TRUE(rule) << error.toStdString();
        EXPECT_EQ(rule->Fault.Kind, c.Kind);
        EXPECT_EQ(rule->Opcode, c.Opcode);
        EXPECT_EQ(rule->Every, c.Every);
        EXPECT_EQ(rule->Remaining, c.Remaining);
        EXPECT_DOUBLE_EQ(rule->Probability, c.Probability);
        // The delay and the piece size are checked only for the kinds that take them. Garbage is
        // compared on every row, so every other kind must leave it empty.
        if (c.Kind == FaultKind::Delay) {
            EXPECT_EQ(rule->Fault.DelayMs, c.Argument);
        }
        if (c.Kind == FaultKind::Split) {
            EXPECT_EQ(rule->Fault.PieceSize, c.Argument);
        }
        EXPECT_EQ(rule->Fault.Garbage, c.Garbage);
    }
}

TEST(HeadFaults, BadRulesSayWhatIsWrong) {
    // Refused in order: an empty rule, an unknown kind, a delay with no value, a negative delay, a
    // zero piece size, a value on a kind that takes none, non-hex garbage, an opcode above one
    // byte, zero for every and for count, a rate of zero or above 1, and an unknown key.
    const char* rules[] = {"",
                           "explode",
                           "delay",
                           "delay=-5",
                           "split=0",
                           "nak=3",
                           "garbage=xyz",
                           "drop,opcode=256",
                           "drop,every=0",
                           "drop,count=0",
                           "drop,rate=0",
                           "drop,rate=1.5",
                           "drop,colour=red"};
    for (const char* rule : rules) {
        QString error;
        EXPECT_FALSE(ParseFaultRule(QString::fromLatin1(rule), error)) << rule;
        // Each refusal must also fill error with a message.
        EXPECT_FALSE(error.isEmpty()) << rule;
    }
}

TEST(HeadFaults, PlanHitsTheRequestsItNames) {
    // A fixed seed keeps the probability check below repeatable from run to run.
    std::mt19937_64 random(1);
    FaultPlan plan;
    FaultRule everyThirdPing;
    everyThirdPing.Fault = HeadFault::Drop();
    everyThirdPing.Opcode = opPing;
    everyThirdPing.Every = 3;
    everyThirdPing.Remaining = 2;
    plan.Add(everyThirdPing);
    // Once registers a fault that fires on the next request with this opcode and then on none
    // after it.
    plan.Once(opReadTemp, HeadFault::Nak());

    QList<int> hits;
    for (int i = 1; i <= 12; ++i) {
        if (plan.Next(opPing, random)) {
            hits.append(i);
        }
    }
    // With every=3 the rule fires on the 3rd and 6th pings, and after count=2 hits it stops
    // firing.
    EXPECT_EQ(hits, (QList<int>{3, 6}));  // count=2 stops it after the 6th

    // No rule names opReadID, so it gets no fault.
    EXPECT_FALSE(plan.Next(opReadID, random));
    const std::optional<HeadFault> once = plan.Next(opReadTemp, random);
    ASSERT_TRUE(once);
    EXPECT_EQ(once->Kind, FaultKind::Nak);
    EXPECT_FALSE(plan.Next(opReadTemp, random));

    FaultRule sometimes;
    sometimes.Fault = HeadFault::Drop();
    sometimes.Probability = 0.5;
    // Clear removes the earlier rules, so only the half-probability drop is left.
    plan.Clear();
    plan.Add(sometimes);
    int dropped = 0;
    for (int i = 0; i < 400; ++i) {
        dropped += plan.Next(opPing, random) ? 1 : 0;
    }
    // 400 tries at 0.5 average 200 drops. The bounds allow 60 either way, which leaves a wide
    // margin for sampling spread.
    EXPECT_GT(dropped, 140);
    EXPECT_LT(dropped, 260);
}

TEST(HeadOptions, CommandLineSetsTheRun) {
    QString error;
    // The first entry is the program name, as in argv. Port 0 is accepted.
    const std::optional<HeadOptions> options = ParseHeadOptions({"vexo-headsim",
                                                                 "--tcp",
                                                                 "0",
                                                                 "--pty-link",
                                                                 "/tmp/x",
                                                                 "--protocol",
                                                                 "5",
                                                                 "--id",
                                                                 "0a0b0c0d0e0f",
                                                                 "--temperature",
                                                                 "55.5",
                                                                 "--interlock-open",
                                                                 "--fault",
                                                                 "nak,opcode=0x61",
                                                                 "--fault",
                                                                 "delay=10",
                                                                 "--seed",
                                                                 "42",
                                                                 "--latency",
                                                                 "3"},
                                                                error);
    ASSERT_TRUE(options) << error.toStdString();
    EXPECT_EQ(options->TcpPort, 0);
    // --pty-link alone is enough to turn Pty on.
    EXPECT_TRUE(options->Pty);
    EXPECT_EQ(options->PtyLink, QStringLiteral("/tmp/x"));
    EXPECT_EQ(options->Faults.size(), 2);
    EXPECT_EQ(options->Seed, 42u);

    HeadSimulator simulator;
    // Parsing only fills HeadOptions. ApplyHeadOptions is what moves the protocol, identity,
    // temperature and interlock into the simulator's state.
    ASSERT_TRUE(ApplyHeadOptions(*options, simulator, error));
    EXPECT_EQ(simulator.State().Protocol, 5);
    EXPECT_EQ(simulator.State().Id, QByteArray::fromHex("0A0B0C0D0E0F"));
    EXPECT_DOUBLE_EQ(simulator.State().TemperatureC, 55.5);
    EXPECT_FALSE(simulator.State().InterlockClosed);
}

TEST(HeadOptions, BadCommandLinesAreRefused) {
    // Refused: a port beyond 65535, a port that is not a number, an identity shorter than six
    // bytes, an identity that is not hex, a protocol that is not a number, a bad fault rule, an
    // unknown option, a stray argument, and a negative latency or pressure scale.
    const QStringList lines[] = {
        {"vexo-headsim", "--tcp", "70000"},  {"vexo-headsim", "--tcp", "ten"},
        {"vexo-headsim", "--id", "0102"},    {"vexo-headsim", "--id", "0102030405zz"},
        {"vexo-headsim", "--protocol", "x"}, {"vexo-headsim", "--fault", "boom"},
        {"vexo-headsim", "--colour"},        {"vexo-headsim", "stray"},
        {"vexo-headsim", "--latency", "-1"}, {"vexo-headsim", "--pressure-scale", "-2"},
    };
    for (const QStringList& line : lines) {
        QString error;
        EXPECT_FALSE(ParseHeadOptions(line, error)) << line.join(' ').toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(HeadOptions, HelpNamesEveryOptionAndFault) {
    const QString help = HeadOptionsHelp();
    for (const char* word : {"--tcp",
                             "--pty",
                             "--pty-link",
                             "--protocol",
                             "--id",
                             "--temperature",
                             "--interlock-open",
                             "--rf-unlocked",
                             "--rf-fault",
                             "--pressure-scale",
                             "--seed",
                             "--latency",
                             "--fault",
                             "--settings",
                             "--store",
                             "--verbose",
                             "--version",
                             "--help",
                             "drop",
                             "delay=MS",
                             "corrupt-crc",
                             "nak",
                             "garbage",
                             "restart",
                             "disconnect",
                             "split=N"}) {
        // contains is a plain substring test, so "--pty" would also pass on the strength of
        // "--pty-link" alone.
        EXPECT_TRUE(help.contains(QLatin1String(word))) << word;
    }
}
