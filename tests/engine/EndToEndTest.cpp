// The engine against the simulated head over a real loopback TCP connection and a real
// pseudo-terminal: the connect sequence, the answers from the head's state, and every fault
// the head can put into a reply. Each client command is answered exactly once.
#include <algorithm>
#include <memory>

#include <QDeadlineTimer>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include "engine/CommandCodes.h"
#include "engine/HeadLinkCycle.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "link/SerialPortMap.h"
#include "tests/engine/EngineRig.h"
#include "tests/support/EventLoop.h"
#include "tools/headsim/HeadSimulator.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;
using headsim::HeadFault;

enum class TLinkKind { Tcp, Pty };

// The serial port number the tests pin to the simulator's terminal.
constexpr int PtyPortNumber = 7;

// Runs every TEST_P below once over TCP and once over the pseudo-terminal, each against a fresh
// HeadSimulator and engine built in SetUp.
class EndToEnd : public ::testing::TestWithParam<TLinkKind> {
protected:
    void SetUp() override {
        Sim = std::make_unique<headsim::HeadSimulator>(7);
        Engine = std::make_unique<TVexoConnection>();
        // Responses keep the progress texts that start with '>'; Replies() filters them out when a
        // test needs the client answers only.
        Engine->OnResponse = [this](const QString& r) { Responses.append(Unwrapped(r)); };
        // mid(9) drops the "hh:mm:ss " stamp the log puts on every line, so Errors() can test for
        // the error prefix at the start of the line.
        Engine->EngineLog().Sink = [this](const QString& line, int) { Log.append(line.mid(9)); };
        Engine->UseRFTest = false;
        // Short waits where the engine lets a caller choose them: a time-out is 1 s.
        Engine->Commands().DefaultTimeout = 1;
        // The link cycle is reached through the engine's link; the assert stops the test if the
        // link is of another type, since Cycle is used below.
        Cycle = dynamic_cast<THeadLinkCycle*>(&Engine->Link());
        ASSERT_NE(Cycle, nullptr);
        // With no margin the TCP wait stays at the 1 s time-out, which the late-reply and
        // dropped-connection tests time their waits against.
        Cycle->Tcp().TimeoutMargin = 0;
        // UserResetAnsweredByTheRestartNoticeIsDoneAndTheQueueGoesOn sets this back to 200 on both
        // links.
        Engine->ResetRecoveryDelay = IsTcp() ? 5000 : 200;
        if (IsTcp()) {
            // Port 0 lets the system pick a free port; the chosen one is read back with TcpPort()
            // for the engine.
            ASSERT_TRUE(Sim->ListenTcp(0)) << Sim->ErrorString().toStdString();
            Engine->Host = QStringLiteral("127.0.0.1");
            Engine->Port = Sim->TcpPort();
        } else {
            ASSERT_TRUE(Sim->OpenPty()) << Sim->ErrorString().toStdString();
            // Maps serial port 7 to the simulator's terminal, so when the engine opens COM port 7
            // it reaches the simulator.
            transport::SerialPortMap::SetDevicePath(PtyPortNumber, Sim->PtyPath());
            // A hung-up terminal comes back under a new name, as a re-plugged adapter would.
            QObject::connect(Sim.get(), &headsim::HeadSimulator::ptyPathChanged, [](const QString& path) {
                transport::SerialPortMap::SetDevicePath(PtyPortNumber, path);
            });
            Engine->COMInstrument = true;
            Engine->ComPortNumber = PtyPortNumber;
        }
    }

    // The engine goes first, so it closes its link while the simulator's end is still there. The
    // port mapping is then cleared so no later test sees a stale path.
    void TearDown() override {
        Engine.reset();
        Sim.reset();
        transport::SerialPortMap::SetDevicePath(PtyPortNumber, {});
    }

    bool IsTcp() const { return GetParam() == TLinkKind::Tcp; }

    QStringList Replies() const {
        QStringList replies;
        for (const QString& r : Responses) {
            if (!r.startsWith(u'>')) {
                replies.append(r);
            }
        }
        return replies;
    }

    // Returns the first reply after the ones already there: with 2 replies before, it waits up to
    // 10 s for a third and returns Replies()[2], or an empty string on time-out.
    QString Ask(int ClientID, const QString& Text) {
        const auto before = Replies().size();
        Engine->ClientCommand(QStringLiteral("%1:%2").arg(ClientID).arg(Text));
        if (!testsupport::WaitUntil([&] { return Replies().size() > before; }, 10s)) {
            return {};
        }
        return Replies().at(before);
    }

    bool WaitIdle() {
        return testsupport::WaitUntil([&] { return !Engine->InCommand && Engine->Commands().Count() == 0; },
                                      10s);
    }

    // Passing true runs the start-up commands (the quiet connect passes false). Waiting for idle
    // keeps those requests from mixing with a test's own commands and request counts.
    void ConnectAndSettle() {
        Engine->ConnectInstrument(true);
        ASSERT_TRUE(Engine->InstrumentConnected());
        ASSERT_TRUE(WaitIdle());
    }

    // 13 is the length of "###ERRROR### ", so only the message after the prefix is kept.
    QStringList Errors() const {
        QStringList errors;
        for (const QString& line : Log) {
            if (line.startsWith(QLatin1String("###ERRROR### "))) {
                errors.append(line.mid(13));
            }
        }
        return errors;
    }

    THeadlessUiHooks Ui;
    // Declared after Ui, so it is built after it and destroyed before it, keeping the headless
    // hooks installed for the whole fixture lifetime.
    TScopedUiHooks UiScope{Ui};
    std::unique_ptr<headsim::HeadSimulator> Sim;
    std::unique_ptr<TVexoConnection> Engine;
    // Points into the engine's own link; it is not owned and is valid only while Engine lives.
    THeadLinkCycle* Cycle = nullptr;
    QStringList Responses;
    QStringList Log;
};

TEST_P(EndToEnd, ConnectSequenceRunsTheElevenStartUpCommands) {
    ConnectAndSettle();
    const QList<int> startUp = {vexo::opReadVersion, vexo::opReadID,      vexo::opSetGain,
                                vexo::opSetTGD,      vexo::opReadTemp,    vexo::opReadEmission,
                                vexo::opSetRFGain,   vexo::opSet12BitDAC, vexo::opSetADCInput,
                                vexo::opReadRFTemp,  vexo::opReadRFTemp};
    QList<int> seen;
    for (const headsim::HeadRequest& request : Sim->Requests()) {
        EXPECT_TRUE(request.CrcOk);
        // Matches the start-up list as an in-order subsequence: other requests between two
        // expected ones are skipped, and each opcode only counts when it is the next one in the
        // list.
        if (seen.size() < startUp.size() && request.Opcode == startUp.at(seen.size())) {
            seen.append(request.Opcode);
        }
    }
    EXPECT_EQ(seen, startUp);
    // The list holds opReadRFTemp twice, so exactly two of these requests must reach the head.
    EXPECT_EQ(Sim->RequestCount(vexo::opReadRFTemp), 2);
    EXPECT_EQ(Engine->Head.Protocol, 8);
    EXPECT_EQ(Engine->Head.RawVersion, QByteArray("VXH-SIM 2.4:8"));
    EXPECT_EQ(Engine->Config.Serial, QStringLiteral("53494D303031"));
    EXPECT_EQ(Engine->CurrentGain(), ag100M);
    EXPECT_EQ(Engine->Head.CurrentTGD.Decimation, 2000);
    EXPECT_EQ(Sim->Model().TgdDecimation(), 2000);
    EXPECT_TRUE(Responses.contains(QStringLiteral(">100>Connecting to instrument")));
    // Connecting is not a client command, so only progress texts such as ">100>..." may appear and
    // Replies() stays empty.
    EXPECT_TRUE(Replies().isEmpty());
    EXPECT_EQ(Errors(), QStringList());
}

TEST_P(EndToEnd, ReadIdTwiceContactsTheHeadOnce) {
    // Connects without the start-up commands, so the first READ ID has to go to the head.
    Engine->ConnectInstrument(false);
    ASSERT_TRUE(Engine->InstrumentConnected());
    EXPECT_EQ(Ask(1, QStringLiteral("READ ID")), QStringLiteral("1:53494D303031"));
    EXPECT_EQ(Ask(2, QStringLiteral("READ ID")), QStringLiteral("2:53494D303031"));
    // A single request means the second READ ID was answered from the value already read; other
    // tests clear Head.RawID to force a fresh read.
    EXPECT_EQ(Sim->RequestCount(vexo::opReadID), 1);
}

TEST_P(EndToEnd, TimeoutFailsAtOnceAndTheNextCommandRuns) {
    ConnectAndSettle();
    Sim->ClearRequests();
    // The head does not answer this one reply, so the command can only end through the 1 s
    // time-out.
    Sim->FailNextReply(vexo::opReadTemp, HeadFault::Drop());
    EXPECT_EQ(Ask(1, QStringLiteral("READ TEMP")), QStringLiteral("1:!failed"));
    // One request for the failed command shows it was not retried before answering "!failed".
    EXPECT_EQ(Sim->RequestCount(vexo::opReadTemp), 1);
    EXPECT_EQ(Ask(2, QStringLiteral("READ TEMP")), QStringLiteral("2:32.5"));
    EXPECT_TRUE(Engine->InstrumentConnected());
    EXPECT_TRUE(Errors().contains(IsTcp() ? QStringLiteral("TCP Timeout for command READ TEMP")
                                          : QStringLiteral("Serial port timeout")));
}

TEST_P(EndToEnd, RefusedRequestFailsWithoutRetry) {
    ConnectAndSettle();
    Sim->ClearRequests();
    Sim->FailNextReply(vexo::opReadTemp, HeadFault::Nak());
    EXPECT_EQ(Ask(1, QStringLiteral("READ TEMP")), QStringLiteral("1:!failed"));
    EXPECT_EQ(Sim->RequestCount(vexo::opReadTemp), 1);
    EXPECT_TRUE(Errors().contains(QStringLiteral("<NAK>")));
    EXPECT_EQ(Ask(2, QStringLiteral("READ TEMP")), QStringLiteral("2:32.5"));
}

// The same corrupted checksum gives different results on the two links, and the test pins each
// outcome.
TEST_P(EndToEnd, BadCrcFailsOverTheSerialLineAndIsTakenOverTcp) {
    ConnectAndSettle();
    Sim->FailNextReply(vexo::opReadTemp, HeadFault::CorruptCrc());
    EXPECT_EQ(Ask(1, QStringLiteral("READ TEMP")),
              IsTcp() ? QStringLiteral("1:32.5") : QStringLiteral("1:!failed"));
    EXPECT_EQ(Ask(2, QStringLiteral("READ TEMP")), QStringLiteral("2:32.5"));
}

TEST_P(EndToEnd, GarbledAndSplitRepliesAreStillRead) {
    ConnectAndSettle();
    Sim->FailNextReply(vexo::opReadTemp, HeadFault::GarbageBefore());
    EXPECT_EQ(Ask(1, QStringLiteral("READ TEMP")), QStringLiteral("1:32.5"));
    Sim->FailNextReply(vexo::opReadID, HeadFault::Split(2));
    // Clears the stored ID so this READ ID really goes to the head and meets the split reply.
    Engine->Head.RawID.clear();
    EXPECT_EQ(Ask(2, QStringLiteral("READ ID")), QStringLiteral("2:53494D303031"));
    // 300 is well below the 1 s time-out, so a slow reply must still be taken.
    Sim->FailNextReply(vexo::opReadTemp, HeadFault::Delayed(300));
    EXPECT_EQ(Ask(3, QStringLiteral("READ TEMP")), QStringLiteral("3:32.5"));
}

TEST_P(EndToEnd, RestartNoticeDropsTheLinkAfterTheRecoveryWait) {
    ConnectAndSettle();
    Sim->FailNextReply(vexo::opReadTemp, HeadFault::Restart());
    EXPECT_EQ(Ask(1, QStringLiteral("READ TEMP")), QStringLiteral("1:!failed"));
    EXPECT_FALSE(Engine->InstrumentConnected());
    EXPECT_TRUE(Errors().contains(QStringLiteral("Head Has Reset")));
    // The queue is empty after the restart notice, so nothing waits on the dropped link.
    EXPECT_EQ(Engine->Commands().Count(), 0);
    // The next command finds the link down and connects again.
    EXPECT_EQ(Ask(2, QStringLiteral("READ TEMP")), QStringLiteral("2:32.5"));
}

TEST_P(EndToEnd, AReplyAfterItsTimeOutIsNotTakenForALaterRequest) {
    ConnectAndSettle();
    // Answered after its 1 s time-out, while the following requests of the same kind would be
    // on the wire: the head's protocol has no sequence numbers to tell the replies apart.
    Sim->FailNextReply(vexo::opReadTemp, HeadFault::Delayed(1700));
    EXPECT_EQ(Ask(1, QStringLiteral("READ TEMP")), QStringLiteral("1:!failed"));
    // Changing the state means a stale reply still carrying 32.5 would show up as a wrong answer
    // in the loop below.
    Sim->State().TemperatureC = 25.5;
    // Started after the failed Ask, which returns about 1 s after its request, so the loop runs
    // until about 2.5 s: past the moment the 1700 delay brings the late reply in.
    const QDeadlineTimer lateReplyDue(1500);
    for (int n = 0; !lateReplyDue.hasExpired(); ++n) {
        // Client ids cycle over 2 to 91: n = 90 gives id 2 again.
        const int id = 2 + n % 90;
        ASSERT_EQ(Ask(id, QStringLiteral("READ TEMP")), QStringLiteral("%1:25.5").arg(id));
    }
    const QStringList errors = Errors();
    EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const QString& e) {
        return e.startsWith(QLatin1String("Unexpected reply ignored"));
    }));
    EXPECT_TRUE(Engine->InstrumentConnected());
}

TEST_P(EndToEnd, UserResetAnsweredByTheRestartNoticeIsDoneAndTheQueueGoesOn) {
    ConnectAndSettle();
    // A short recovery wait, so the restart after RESET is done well inside the 20 s allowed
    // below.
    Engine->ResetRecoveryDelay = 200;
    Sim->FailNextReply(vexo::opReset, HeadFault::Restart());
    // Both commands are sent before any reply, so READ TEMP waits in the queue behind RESET.
    Engine->ClientCommand(QStringLiteral("1:RESET"));
    Engine->ClientCommand(QStringLiteral("2:READ TEMP"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Replies().size() >= 2; }, 20s));
    EXPECT_EQ(Replies(), (QStringList{"1:OK", "2:32.5"}));
    EXPECT_TRUE(Errors().contains(QStringLiteral("Head Has Reset")));
    EXPECT_TRUE(Engine->InstrumentConnected());
}

TEST_P(EndToEnd, ReplyDataHoldingTheRestartNoticeIsRead) {
    ConnectAndSettle();
    // An ID whose bytes hold the restart notice tests that reply data is not taken for the notice.
    Sim->State().Id = QByteArray("RESET1");
    Engine->Head.RawID.clear();
    EXPECT_EQ(Ask(1, QStringLiteral("READ ID")), QStringLiteral("1:524553455431"));
    // Cut right after the five bytes: DLE STX and the four header bytes come before them.
    Sim->FailNextReply(vexo::opReadID, HeadFault::Split(11));
    Engine->Head.RawID.clear();
    EXPECT_EQ(Ask(2, QStringLiteral("READ ID")), QStringLiteral("2:524553455431"));
    EXPECT_FALSE(Errors().contains(QStringLiteral("Head Has Reset")));
    EXPECT_TRUE(Engine->InstrumentConnected());
}

TEST_P(EndToEnd, DroppedConnectionAnswersTheWaitingCommandOnce) {
    ConnectAndSettle();
    Sim->FailNextReply(vexo::opReadTemp, HeadFault::Disconnect());
    // QChar(0x1C) puts two commands into one client message; the whole message gets a single
    // answer.
    Engine->ClientCommand(QStringLiteral("1:READ TEMP") + QChar(0x1C) + QStringLiteral("READ TIME"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !Replies().isEmpty(); }, 10s));
    testsupport::ProcessEventsFor(1500ms);  // longer than the time-out: no second answer comes
    EXPECT_EQ(Replies(), (QStringList{"1:!failed"}));
    EXPECT_EQ(Engine->Commands().Count(), 0);
    EXPECT_FALSE(Engine->InCommand);
    // READ TIME never reaches the head: the dropped connection ends the whole message, not just
    // its first command.
    EXPECT_EQ(Sim->RequestCount(vexo::opReadTime), 0);
    EXPECT_EQ(Ask(2, QStringLiteral("READ TEMP")), QStringLiteral("2:32.5"));
}

TEST_P(EndToEnd, WaitingCommandReconnectsTheHead) {
    // No connect has been made, so the command below must start the connection itself.
    EXPECT_FALSE(Engine->InstrumentConnected());
    EXPECT_EQ(Ask(4, QStringLiteral("READ TEMP")), QStringLiteral("4:32.5"));
    EXPECT_TRUE(Engine->InstrumentConnected());
    ASSERT_FALSE(Sim->Requests().isEmpty());
    // The first request is the version read that starts the connect sequence, and the client's
    // READ TEMP comes last.
    EXPECT_EQ(Sim->Requests().first().Opcode, vexo::opReadVersion);
    EXPECT_EQ(Sim->Requests().last().Opcode, vexo::opReadTemp);
}

TEST_P(EndToEnd, DisconnectSwitchesTheEmissionOffWhenTheOperatorSaysSo) {
    ConnectAndSettle();
    EXPECT_EQ(Ask(1, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("1:OK"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Sim->State().EmissionOn);
    // Queues a yes for the question the disconnect is expected to ask about the emission.
    Ui.YesNoAnswers.Queue.push_back(true);
    EXPECT_TRUE(Engine->DisconnectInstrument(true));
    EXPECT_EQ(Ui.Texts(urYesNo), (QStringList{"Emission is ON, would you like to turn it off?"}));
    EXPECT_FALSE(Sim->State().EmissionOn);
    EXPECT_FALSE(Engine->InstrumentConnected());
}

// The application may choose another link while the engine still has one up (a TCP connect
// that found no settings, then the serial ports tried one by one): the old link is closed and
// nothing more goes over it, and the next command connects the chosen one.
TEST(LinkChoice, ChangingTheLinkTypeOrAddressClosesTheOldLinkAndTheNextCommandConnectsTheNewOne) {
    // Head selects which of the two simulators is meant, and with it port 7 or 8 and that
    // simulator's TCP port.
    struct TTarget {
        TLinkKind Kind;
        int Head;  // 0 or 1
    };
    struct {
        const char* Name;
        TTarget From;
        TTarget To;
    } const cases[] = {
        {"TCP to serial", {TLinkKind::Tcp, 0}, {TLinkKind::Pty, 0}},
        {"serial to TCP", {TLinkKind::Pty, 0}, {TLinkKind::Tcp, 0}},
        {"another TCP port", {TLinkKind::Tcp, 0}, {TLinkKind::Tcp, 1}},
        {"another serial port", {TLinkKind::Pty, 0}, {TLinkKind::Pty, 1}},
    };
    // A distinct ID for each simulator, so a READ ID answer shows which head the engine actually
    // reached.
    const QByteArray ids[] = {QByteArray::fromHex("53494D303031"), QByteArray::fromHex("53494D303032")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        THeadlessUiHooks ui;
        TScopedUiHooks uiScope(ui);
        std::unique_ptr<headsim::HeadSimulator> sims[2];
        for (int i = 0; i < 2; ++i) {
            // Each simulator serves both TCP and a terminal, so any case can move between them;
            // terminal i is mapped to port 7 + i.
            sims[i] = std::make_unique<headsim::HeadSimulator>(7 + i);
            sims[i]->State().Id = ids[i];
            ASSERT_TRUE(sims[i]->ListenTcp(0));
            ASSERT_TRUE(sims[i]->OpenPty());
            transport::SerialPortMap::SetDevicePath(PtyPortNumber + i, sims[i]->PtyPath());
        }
        // The guard clears both mappings even when an ASSERT leaves this loop pass early.
        const auto unmap = qScopeGuard([] {
            transport::SerialPortMap::SetDevicePath(PtyPortNumber, {});
            transport::SerialPortMap::SetDevicePath(PtyPortNumber + 1, {});
        });
        TVexoConnection engine;
        QStringList replies;
        engine.OnResponse = [&](const QString& r) {
            if (const QString text = Unwrapped(r); !text.startsWith(u'>')) {
                replies.append(text);
            }
        };
        engine.UseRFTest = false;
        engine.Commands().DefaultTimeout = 1;
        // Sets every link setting at once; COMInstrument decides which one the engine uses, and
        // the others must not matter.
        const auto choose = [&](const TTarget& t) {
            engine.COMInstrument = t.Kind == TLinkKind::Pty;
            engine.ComPortNumber = PtyPortNumber + t.Head;
            engine.Host = QStringLiteral("127.0.0.1");
            engine.Port = sims[t.Head]->TcpPort();
        };
        const auto ask = [&](int id, const QString& text) {
            const qsizetype before = replies.size();
            engine.ClientCommand(QStringLiteral("%1:%2").arg(id).arg(text));
            return testsupport::WaitUntil([&] { return replies.size() > before; }) ? replies.at(before)
                                                                                   : QString();
        };
        const auto kindOf = [](const TTarget& t) {
            return t.Kind == TLinkKind::Tcp ? headsim::LinkKind::Tcp : headsim::LinkKind::Pty;
        };

        choose(c.From);
        engine.ConnectInstrument(true);
        ASSERT_TRUE(engine.InstrumentConnected());
        ASSERT_EQ(ask(1, QStringLiteral("READ ID")),
                  QStringLiteral("1:") + QString::fromLatin1(ids[0].toHex().toUpper()));

        choose(c.To);
        // Changing the settings alone must take the engine off its old link, before any command is
        // sent.
        EXPECT_FALSE(engine.InstrumentConnected());
        // Cleared here so the checks below see only the traffic that came after the change.
        sims[0]->ClearRequests();
        sims[1]->ClearRequests();
        EXPECT_EQ(ask(2, QStringLiteral("READ ID")),
                  QStringLiteral("2:") + QString::fromLatin1(ids[c.To.Head].toHex().toUpper()));
        EXPECT_EQ(ask(3, QStringLiteral("READ TEMP")), QStringLiteral("3:32.5"));
        EXPECT_TRUE(engine.InstrumentConnected());

        // Everything after the change went over the chosen link, and the old one is closed.
        for (int i = 0; i < 2; ++i) {
            for (const headsim::HeadRequest& request : sims[i]->Requests()) {
                EXPECT_EQ(i, c.To.Head);
                EXPECT_EQ(request.Link, kindOf(c.To));
            }
        }
        // One READ ID in all, though both the start-up run of the reconnect and the client ask for
        // it: the client is answered from the ID the start-up read.
        EXPECT_EQ(sims[c.To.Head]->RequestCount(vexo::opReadID), 1);
        EXPECT_EQ(sims[c.To.Head]->RequestCount(vexo::opReadTemp), 2);  // the start-up's and ours
        // The old TCP link counts as closed once its simulator reports no clients. For serial to
        // TCP the engine's serial port must be closed; serial to serial is checked only through
        // where the requests went.
        if (c.From.Kind == TLinkKind::Tcp) {
            EXPECT_TRUE(testsupport::WaitUntil([&] { return sims[c.From.Head]->TcpClients() == 0; }));
        } else if (c.To.Kind == TLinkKind::Tcp) {
            EXPECT_FALSE(dynamic_cast<THeadLinkCycle&>(engine.Link()).SerialPort().IsOpen());
        }
    }
}

// Names the two instances "Tcp" and "Pty" in test output.
INSTANTIATE_TEST_SUITE_P(Links, EndToEnd, ::testing::Values(TLinkKind::Tcp, TLinkKind::Pty),
                         [](const auto& info) { return info.param == TLinkKind::Tcp ? "Tcp" : "Pty"; });

}  // namespace
}  // namespace enginetest
