// Thousands of mixed client commands against the simulated head over TCP while the head drops,
// delays, garbles, splits, refuses and corrupts replies, hangs up and restarts at random. The
// client sends one command at a time, as the real client does; every command must be answered
// exactly once with its own identifier, and the engine must end idle with an empty queue.
#include <algorithm>
#include <cstdio>
#include <random>

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTime>

#include <gtest/gtest.h>

#include "engine/HeadLinkCycle.h"
#include "engine/VexoCommand.h"
#include "engine/vexoInterface.h"
#include "foundation/Exceptions.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/engine/EngineRig.h"
#include "tests/support/EventLoop.h"
#include "tools/headsim/HeadSimulator.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;
using headsim::FaultRule;
using headsim::HeadFault;

const QChar STXChar(0x02);
const QChar ETXChar(0x03);
const QChar FSChar(0x1C);

const QStringList CommandMix = {
    QStringLiteral("READ TEMP"),
    QStringLiteral("READ ID"),
    QStringLiteral("READ DATE"),
    QStringLiteral("READ TIME"),
    QStringLiteral("READ INTERLOCK"),
    QStringLiteral("READ RF_TEMP"),
    QStringLiteral("READ EMISSION"),
    QStringLiteral("READ PING"),
    QStringLiteral("READ ELECTROMETER"),
    QStringLiteral("READ 3REGISTERS 4"),
    QStringLiteral("SET AMP_GAIN 1G"),
    QStringLiteral("set rf_gain high"),
    QStringLiteral("SET AMP_BANDWIDTH 100"),
    QStringLiteral("SET OUTPUT 1 0 2 1"),
    QStringLiteral("SET SEM_VOLTAGE 0"),
    QStringLiteral("LOG soak"),
    QStringLiteral("FOO BAR"),
    QStringLiteral("SET USER_DAC 3 1"),
    QStringLiteral("SET AMP_GAIN 7G"),
    QStringLiteral("STOP"),
    QStringLiteral("READ TEMP") + FSChar + QStringLiteral("READ TIME") + FSChar + QStringLiteral("READ DATE"),
    QStringLiteral("READ ID") + FSChar + QStringLiteral("FOO") + FSChar + QStringLiteral("READ TEMP"),
    QStringLiteral("DISCONNECT"),
};

FaultRule Rule(const HeadFault& fault, double probability) {
    FaultRule rule;
    rule.Fault = fault;
    rule.Probability = probability;
    return rule;
}

TEST(Soak, EveryCommandIsAnsweredOnceInOrderWhateverTheHeadDoes) {
    THeadlessUiHooks ui;
    TScopedUiHooks uiScope(ui);
    headsim::HeadSimulator sim(11);
    ASSERT_TRUE(sim.ListenTcp(0));
    const auto addStandingFaults = [&sim] {
        sim.AddFaultRule(Rule(HeadFault::CorruptCrc(), 0.02));
        sim.AddFaultRule(Rule(HeadFault::Nak(), 0.02));
        sim.AddFaultRule(Rule(HeadFault::GarbageBefore(), 0.03));
        sim.AddFaultRule(Rule(HeadFault::Split(3), 0.03));
        sim.AddFaultRule(Rule(HeadFault::Delayed(15), 0.03));
        sim.AddFaultRule(Rule(HeadFault::Drop(), 0.001));
        sim.AddFaultRule(Rule(HeadFault::Disconnect(), 0.002));
        sim.AddFaultRule(Rule(HeadFault::Restart(), 0.001));
    };
    addStandingFaults();

    TVexoConnection engine;
    QStringList replies;
    engine.OnResponse = [&](const QString& response) {
        const QString text = Unwrapped(response);
        if (!text.startsWith(u'>')) {
            replies.append(text);
        }
    };
    QStringList errors;
    // The recent log with milliseconds, the head's side included: what a failure is read from.
    QStringList trail;
    const auto note = [&trail](const QString& text) {
        if (trail.size() >= 400) {
            trail.removeFirst();
        }
        trail.append(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz ")) + text);
    };
    const auto printTrail = [&trail] {
        for (const QString& line : trail) {
            std::fprintf(stderr, "%s\n", qPrintable(line));
        }
        trail.clear();
    };
    engine.EngineLog().ShowDetailedLog = true;
    engine.EngineLog().LogRawCommands = true;
    engine.EngineLog().Sink = [&](const QString& line, int category) {
        note(line.mid(9));
        if (category == lcError) {
            errors.append(line.mid(9 + 13));
        }
    };
    // An answer is due 20 s after the command, or 20 s past the time-out of the latest request
    // the head got, whichever is later: a lost reply is waited for its request's whole time-out
    // (20 s for the start-up's SET TGD), and the client's command waits behind it.
    constexpr auto AnswerMargin = 20s;
    QDeadlineTimer answerDue;
    QObject::connect(&sim, &headsim::HeadSimulator::requestReceived, [&](const headsim::HeadRequest& r) {
        note(QStringLiteral("head got ") + QString::fromLatin1(r.Payload.toHex(' ')));
        if (const TVexoCommand* top = engine.TopCommand(); top && engine.InCommand) {
            const QDeadlineTimer due(std::chrono::seconds(top->Timeout) + AnswerMargin);
            answerDue = std::max(answerDue, due);
        }
    });
    QObject::connect(&sim, &headsim::HeadSimulator::replySent, [&](int, const QByteArray& frame) {
        note(QStringLiteral("head sends ") + QString::fromLatin1(frame.toHex(' ')));
    });
    const auto printTrailOnFailure = qScopeGuard([&] {
        if (::testing::Test::HasFailure()) {
            printTrail();
        }
    });
    engine.Host = QStringLiteral("127.0.0.1");
    engine.Port = sim.TcpPort();
    engine.UseRFTest = false;
    engine.ResetRecoveryDelay = 20;
    engine.Commands().DefaultTimeout = 1;
    dynamic_cast<THeadLinkCycle&>(engine.Link()).Tcp().TimeoutMargin = 0;

    std::mt19937 random(5);
    int sent = 0;
    int answered = 0;
    int refused = 0;
    // One command, in one of the forms the client uses (or a form it never uses), then its
    // one answer with its own identifier.
    const auto ask = [&](const QString& text, int form) {
        const int id = sent++ % 100;
        SCOPED_TRACE(QStringLiteral("#%1 %2").arg(sent).arg(text).toStdString());
        if (form == 0) {
            // A request the client can never make: the caller hears of it, nothing is queued.
            EXPECT_THROW(engine.ClientCommand(QStringLiteral("x%1:%2").arg(id).arg(text)), Exception);
            ++refused;
            return;
        }
        if (form <= 3) {
            // The wrapped form, in three pieces.
            const QString wrapped = STXChar + text + ETXChar;
            const qsizetype cut1 = wrapped.size() / 3;
            const qsizetype cut2 = 2 * wrapped.size() / 3;
            engine.ClientCommand(QStringLiteral("%1:").arg(id) + wrapped.left(cut1));
            engine.ClientCommand(wrapped.mid(cut1, cut2 - cut1));
            engine.ClientCommand(wrapped.mid(cut2));
        } else {
            engine.ClientCommand(QStringLiteral("%1:%2").arg(id).arg(text));
        }
        ++answered;
        answerDue = QDeadlineTimer(AnswerMargin);
        while (replies.size() < answered && !answerDue.hasExpired()) {
            testsupport::WaitUntil([&] { return replies.size() >= answered || answerDue.hasExpired(); });
        }
        if (replies.size() < answered) {
            printTrail();
            FAIL() << "no answer";
        }
        if (!replies.last().startsWith(QStringLiteral("%1:").arg(id))) {
            printTrail();
            ADD_FAILURE() << "answered with another identifier: " << replies.last().toStdString();
        }
    };

    for (int n = 0; n < 2500; ++n) {
        QString text = CommandMix.at(int(random() % CommandMix.size()));
        const int form = int(random() % 10);
        // Troubles at fixed points, so that every run meets them: a user reset (the head
        // restarts, the next command connects again), a head that restarts or hangs up on its
        // own, a head that refuses its version query on the next connect, and a reply that
        // comes after its time-out (1 s, checked every 0.5 s) while the following requests
        // are on the wire.
        if (n % 500 == 250) {
            text = QStringLiteral("RESET");
        } else if (n % 400 == 200) {
            sim.FailNextReply(-1, HeadFault::Restart());
        } else if (n % 400 == 280) {
            sim.FailNextReply(-1, HeadFault::Disconnect());
        } else if (n % 400 == 321) {
            sim.FailNextReply(0x00, HeadFault::Nak());
            text = QStringLiteral("DISCONNECT");
        } else if (n % 400 == 123) {
            sim.ClearFaults();
            ask(QStringLiteral("READ PING"), 5);  // connected, start-up done
            sim.FailNextReply(0x61, HeadFault::Delayed(1700));
            ask(QStringLiteral("READ TEMP"), 5);
            EXPECT_TRUE(replies.last().endsWith(QLatin1String(":!failed")));
            QDeadlineTimer lateReplyDue(1000);
            while (!lateReplyDue.hasExpired()) {
                ask(QStringLiteral("READ PING"), 5);
            }
            addStandingFaults();
        }
        ask(text, form);
    }
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return !engine.InCommand && engine.Commands().Count() == 0; }, 20s));
    testsupport::ProcessEventsFor(200ms);
    EXPECT_EQ(replies.size(), answered);
    EXPECT_EQ(answered + refused, sent);
    EXPECT_EQ(engine.Commands().Count(), 0);
    EXPECT_FALSE(engine.InCommand);
    EXPECT_FALSE(engine.Connecting);
    // The run met every kind of trouble it was meant to.
    for (const char* kind :
         {"<NAK>", "TCP Timeout for command", "Head Has Reset", "Connection to instrument lost",
          "Unexpected reply ignored", "Connection opened but communication failed!"}) {
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [kind](const QString& e) {
            return e.startsWith(QLatin1String(kind));
        })) << kind;
    }
}

}  // namespace
}  // namespace enginetest
