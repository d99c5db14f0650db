// The dispatcher's failure rules: time-outs, refusals, damaged replies, batches, children, the
// connection queries, a lost link and the reconnect, STOP, RESET and the head's restart.
// Every client command gets exactly one answer whatever the head does.
#include <gtest/gtest.h>

#include "engine/CommandCodes.h"
#include "engine/ElectrometerReadings.h"
#include "foundation/Exceptions.h"
#include "foundation/NumberFormats.h"
#include "tests/engine/EngineRig.h"
#include "tests/support/EventLoop.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;

// FS separates the parts of a batched request.
const QChar FSChar(0x1C);

// Each test starts with the link up and a head that answers the version, ID, temperature and time
// queries with fixed payloads.
class Dispatcher : public ::testing::Test {
protected:
    Dispatcher() {
        Rig.ConnectQuietly();
        Rig.Head->SetReply(vexo::opReadVersion, QByteArray("VXH 2.4:8") + '\0');
        Rig.Head->SetReply(vexo::opReadID, Hex("53 49 4D 30 30 31"));
        Rig.Head->SetReply(vexo::opReadTemp, Hex("20 01"));
        Rig.Head->SetReply(vexo::opReadTime, Hex("12 34 56"));
    }
    TEngineRig Rig;
};

// A silent head leaves the engine InCommand until FireTimeout ends the wait. The command then
// fails at once with "!failed", having been sent only once. LastCommandFailed records the failure,
// and the next successful command clears it.
TEST_F(Dispatcher, TimedOutRequestFailsAtOnceAndTheNextCommandRuns) {
    Rig.Head->Script(vexo::opReadTemp, THeadAnswer::Silent());
    Rig.Send(9, QStringLiteral("READ TEMP"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Rig.Engine->InCommand; }));
    Rig.Head->FireTimeout();
    ASSERT_TRUE(Rig.WaitForReplies(1));
    EXPECT_EQ(Rig.Replies(), (QStringList{"9:!failed"}));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadTemp), 1);
    EXPECT_FALSE(Rig.Engine->InCommand);
    EXPECT_TRUE(Rig.Engine->LastCommandFailed);
    EXPECT_EQ(Rig.Ask(10, QStringLiteral("READ TEMP")), QStringLiteral("10:18"));
    EXPECT_FALSE(Rig.Engine->LastCommandFailed);
}

// With retries at 1, refused and damaged replies are each answered "!failed" after a single send.
// When checking is on, the error log gets the framed "Command Failed" block naming the text and
// the attempt, and a refusal logs <NAK> before it. With Unchecked set, only <NAK> and !failed are
// logged. Each case builds its own rig so logs and counts start empty.
TEST_F(Dispatcher, RefusedOrDamagedRepliesFailWithoutRetry) {
    struct {
        THeadAnswer Answer;
        bool Unchecked;
        QStringList Errors;
    } const cases[] = {
        {THeadAnswer::Refused(),
         false,
         {"<NAK>", "*************************", "Command Failed: \"READ TEMP\" 61 61, attempt #1",
          "*************************", "!failed"}},
        {THeadAnswer::Broken(Hex("01")),
         false,
         {"*************************", "Command Failed: \"READ TEMP\" 61 61, attempt #1",
          "*************************", "!failed"}},
        {THeadAnswer::Refused(), true, {"<NAK>", "!failed"}},
    };
    for (const auto& c : cases) {
        TEngineRig rig;
        rig.ConnectQuietly();
        rig.Engine->Commands().SetDefaultRetries(1);
        rig.Head->Unchecked = c.Unchecked;
        rig.Head->Script(vexo::opReadTemp, c.Answer);
        EXPECT_EQ(rig.Ask(4, QStringLiteral("READ TEMP")), QStringLiteral("4:!failed"));
        EXPECT_EQ(rig.Head->SentCount(vexo::opReadTemp), 1);
        EXPECT_EQ(rig.Errors(), c.Errors);
        EXPECT_TRUE(rig.WaitIdle());
    }
}

// READ TIME goes out only after ClientCommand returns, so scripting its refusal afterwards still
// takes effect. The batch is answered once with its identifier, and READ DATE is never sent.
TEST_F(Dispatcher, FailingBatchMemberAnswersTheBatchAndTakesTheRestWithIt) {
    Rig.Engine->ClientCommand(QStringLiteral("4:READ TEMP") + FSChar + QStringLiteral("READ TIME") + FSChar +
                              QStringLiteral("READ DATE"));
    Rig.Head->Script(vexo::opReadTime, THeadAnswer::Refused());
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Replies(), (QStringList{"4:!failed"}));
    EXPECT_EQ(Rig.Head->SentOpcodes(), (QList<int>{vexo::opReadTemp, vexo::opReadTime}));
}

// SET EMISSION runs children on the head, first an interlock read and then a temperature read.
// When a child is refused, the parent is answered !failed.
TEST_F(Dispatcher, FailedChildFailsItsParent) {
    Rig.Head->Script(vexo::opReadTemp, THeadAnswer::Refused());
    EXPECT_EQ(Rig.Ask(3, QStringLiteral("SET EMISSION 1 1")), QStringLiteral("3:!failed"));
    EXPECT_EQ(Rig.Head->SentOpcodes(), (QList<int>{vexo::opReadInterlock, vexo::opReadTemp}));
    EXPECT_TRUE(Rig.WaitIdle());
}

// READ SOFTVER and READ ID are the connection queries, and here every opcode (-1) is refused. A
// failed query answers the client and empties the queue, so the READ TEMP added behind it is never
// sent. It also disconnects and logs both connection errors.
TEST_F(Dispatcher, FailedConnectionQueryDropsEverythingAndDisconnects) {
    for (const char* query : {"READ SOFTVER", "READ ID"}) {
        SCOPED_TRACE(query);
        TEngineRig rig;
        rig.ConnectQuietly();
        rig.Head->Script(-1, THeadAnswer::Refused());
        rig.Send(8, QString::fromUtf8(query));
        rig.Engine->Commands().AddCommand(QStringLiteral("READ TEMP"));
        ASSERT_TRUE(rig.WaitForReplies(1));
        EXPECT_EQ(rig.Replies(), (QStringList{"8:!failed"}));
        EXPECT_EQ(rig.Engine->Commands().Count(), 0);
        EXPECT_EQ(rig.Head->Sent().size(), 1);
        EXPECT_FALSE(rig.Engine->InstrumentConnected());
        EXPECT_TRUE(rig.Errors().contains(QStringLiteral("Connection opened but communication failed!")));
        EXPECT_TRUE(rig.Errors().contains(QStringLiteral("Connection failed")));
    }
}

// A version text of only "V" fails the query, and because it is a connection query the link is
// taken down as well.
TEST_F(Dispatcher, ShortVersionReplyFailsTheVersionQuery) {
    Rig.Head->Script(vexo::opReadVersion, THeadAnswer::WithData(QByteArray("V") + '\0' + "junk"));
    EXPECT_EQ(Rig.Ask(2, QStringLiteral("READ SOFTVER")), QStringLiteral("2:!failed"));
    EXPECT_FALSE(Rig.Engine->InstrumentConnected());
    EXPECT_TRUE(Rig.Errors().contains(QStringLiteral("Connection opened but communication failed!")));
}

// Dropping the link while READ TEMP waits answers the batch once, with !failed. It also empties
// the queue, so READ ID never goes out, and clears InCommand. The extra 20 ms lets a second reply
// appear if one were sent.
TEST_F(Dispatcher, LostLinkAnswersTheWaitingCommandOnceAndEmptiesTheQueue) {
    Rig.Head->Script(vexo::opReadTemp, THeadAnswer::Silent());
    Rig.Engine->ClientCommand(QStringLiteral("5:READ TEMP") + FSChar + QStringLiteral("READ ID"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Rig.Engine->InCommand; }));
    Rig.Head->DropLink();
    ASSERT_TRUE(Rig.WaitForReplies(1));
    testsupport::ProcessEventsFor(20ms);
    EXPECT_EQ(Rig.Replies(), (QStringList{"5:!failed"}));
    EXPECT_EQ(Rig.Engine->Commands().Count(), 0);
    EXPECT_FALSE(Rig.Engine->InCommand);
    EXPECT_TRUE(Rig.Errors().contains(QStringLiteral("Connection to instrument lost")));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadID), 0);
}

// A socket error ends the wait like a lost link, and its text is logged after "Instrument socket
// error: ".
TEST_F(Dispatcher, SocketErrorFailsTheWaitingCommand) {
    Rig.Head->Script(vexo::opReadTemp, THeadAnswer::Silent());
    Rig.Send(6, QStringLiteral("READ TEMP"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Rig.Engine->InCommand; }));
    Rig.Head->FailLink(QStringLiteral("Connection reset by peer"));
    ASSERT_TRUE(Rig.WaitForReplies(1));
    EXPECT_EQ(Rig.Replies(), (QStringList{"6:!failed"}));
    EXPECT_TRUE(Rig.Errors().contains(QStringLiteral("Instrument socket error: Connection reset by peer")));
}

// With the link down, the client command makes the engine connect to Host and Port, run its
// start-up commands and only then run the command itself. Connects counts the fixture's connect as
// well, and Head.Protocol is learnt from the version reply.
TEST_F(Dispatcher, WaitingCommandReconnectsAndTheStartUpCommandsRunFirst) {
    Rig.Engine->DisconnectInstrument(false);
    Rig.Head->SetReply(vexo::opReadRFTemp, Hex("00 80 07 00 80 07 00 00 00 01"));
    Rig.Engine->Host = QStringLiteral("adapter");
    Rig.Engine->Port = 10001;
    EXPECT_EQ(Rig.Ask(7, QStringLiteral("READ TEMP")), QStringLiteral("7:18"));
    EXPECT_EQ(Rig.Head->Connects, 2);
    EXPECT_EQ(Rig.Head->LastTarget.Host, QStringLiteral("adapter"));
    EXPECT_EQ(Rig.Head->LastTarget.Port, 10001);
    EXPECT_EQ(Rig.Engine->Head.Protocol, 8);

    // The eleven start-up commands in their order, then the client's READ TEMP.
    const QList<int> expected = {vexo::opReadVersion, vexo::opReadID,      vexo::opSetGain,
                                 vexo::opSetTGD,      vexo::opReadTemp,    vexo::opReadEmission,
                                 vexo::opSetRFGain,   vexo::opSet12BitDAC, vexo::opSetADCInput,
                                 vexo::opReadRFTemp,  vexo::opReadRFTemp,  vexo::opReadTemp};
    // The expected opcodes must appear in this order, but others may be interleaved. The loop
    // keeps an opcode only when it matches the next expected entry, so stray packets between
    // start-up commands are skipped.
    QList<int> seen;
    for (const int opcode : Rig.Head->SentOpcodes()) {
        if (seen.size() < expected.size() && opcode == expected.at(seen.size())) {
            seen.append(opcode);
        }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadRFTemp), 2);
    EXPECT_EQ(Rig.Head->Sent().at(3), Hex("01 00 25 01 03 07 D0"));  // turbo 1, gain 3, decimation 2000
    // Connecting reports progress from 10 up to 100 under the label "Connecting to instrument".
    EXPECT_EQ(Rig.Progress().first(), QStringLiteral(">10>Connecting to instrument"));
    EXPECT_TRUE(Rig.Progress().contains(QStringLiteral(">100>Connecting to instrument")));
    EXPECT_TRUE(Rig.LogContains(QStringLiteral("Connection established")));
}

// A fresh engine on a head that is already up starts where a connected one stands: its first
// request goes out alone, with what the connect check learnt.
TEST_F(Dispatcher, EngineStartedFromAConnectedOneSkipsTheConnectCheck) {
    Rig.Engine->DisconnectInstrument(false);
    Rig.Head->SetReply(vexo::opReadRFTemp, Hex("00 80 07 00 80 07 00 00 00 01"));
    ASSERT_EQ(Rig.Ask(1, QStringLiteral("READ TEMP")), QStringLiteral("1:18"));

    // The new engine owns the head through the unique_ptr, and OnResponse collects its answers
    // without STX and ETX. After StartFrom it reports connected and holds the first engine's
    // protocol, ID and sample rate, with ADCInput at 0.
    auto* head = new TTestHead;
    head->SetReply(vexo::opReadTemp, Hex("20 01"));
    head->Connect(TLinkTarget());
    TVexoConnection engine(nullptr, std::unique_ptr<TEngineLink>(head));
    QStringList responses;
    engine.OnResponse = [&](const QString& response) { responses.append(Unwrapped(response)); };
    engine.StartFrom(*Rig.Engine);
    EXPECT_TRUE(engine.InstrumentConnected());
    EXPECT_EQ(engine.Head.Protocol, 8);
    EXPECT_EQ(engine.Head.RawID, Rig.Engine->Head.RawID);
    EXPECT_EQ(engine.Head.CurrentSampleRate, Rig.Engine->Head.CurrentSampleRate);
    EXPECT_EQ(engine.Readings().ADCInput, 0);

    engine.ClientCommand(QStringLiteral("2:READ TEMP"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !responses.isEmpty(); }, 5s));
    EXPECT_EQ(responses, QStringList{QStringLiteral("2:18")});
    // Only READ TEMP goes out and the head is connected once, by the test itself, so no version,
    // ID or start-up commands run.
    EXPECT_EQ(head->SentOpcodes(), QList<int>{vexo::opReadTemp});
    EXPECT_EQ(head->Connects, 1);
}

// When the connect fails, the command is answered !failed, the queue is emptied and AScanStopped
// is set. Connects counts the fixture's connect plus the failed attempt.
TEST_F(Dispatcher, CommandFailsWhenTheHeadCannotBeReached) {
    Rig.Engine->DisconnectInstrument(false);
    Rig.Head->ConnectSucceeds = false;
    EXPECT_EQ(Rig.Ask(7, QStringLiteral("READ TEMP")), QStringLiteral("7:!failed"));
    EXPECT_EQ(Rig.Head->Connects, 2);
    EXPECT_TRUE(Rig.Engine->Commands().AScanStopped);
    EXPECT_EQ(Rig.Engine->Commands().Count(), 0);
    EXPECT_TRUE(Rig.Errors().contains(QStringLiteral("Connection failed")));
}

// STOP sets AScanStopped at once and answers OK. The waiting READ TEMP gets no reply after its
// time-out, and AScanStopped is cleared again once the engine is idle.
TEST_F(Dispatcher, StopLeavesTheRunningCommandUnansweredAndRunsAfterIt) {
    Rig.Head->Script(vexo::opReadTemp, THeadAnswer::Silent());
    Rig.Send(1, QStringLiteral("READ TEMP"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Rig.Engine->InCommand; }));
    Rig.Send(2, QStringLiteral("STOP"));
    EXPECT_TRUE(Rig.Engine->Commands().AScanStopped);
    Rig.Head->FireTimeout();
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Replies(), (QStringList{"2:OK"}));
    EXPECT_FALSE(Rig.Engine->Commands().AScanStopped);
}

// RESET is answered OK first. The reset packet is then the last one sent, the engine sleeps 5000
// ms and drops the link, and InUserReset is cleared.
TEST_F(Dispatcher, UserResetIsAnsweredThenTheLinkIsDropped) {
    EXPECT_EQ(Rig.Ask(6, QStringLiteral("RESET")), QStringLiteral("6:OK"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !Rig.Engine->InstrumentConnected(); }));
    EXPECT_FALSE(Rig.Engine->InUserReset);
    EXPECT_EQ(Rig.Sleeps, (QList<int>{5000}));
    EXPECT_EQ(Rig.Head->Sent().last(), Hex("01 00 FF"));
    EXPECT_TRUE(Rig.LogContains(QStringLiteral("Reset by user request")));
}

// When the head cannot be reached, RESET fails with no wait. When the send fails, the failure text
// follows "!". When the engine must reconnect first, the start-up commands run before the reset
// and its 5 s wait. In every case the later READ TEMP must answer 18 with no sleep and leave the
// link connected.
TEST(UserReset, OnlyAResetThatWentOutLetsTheHeadRestart) {
    // A RESET that never reached the head must not leave the next request sent taken for it
    // (a 5 s wait and the link dropped after its reply).
    struct {
        const char* Name;
        bool LinkUp;
        bool ConnectSucceeds;
        QString SendFailure;
        QString Reply;
        QList<int> Sleeps;
    } const cases[] = {
        {"head cannot be reached", false, false, {}, "6:!failed", {}},
        {"request cannot be handed over", true, true, "I/O error", "6:!I/O error", {}},
        {"reconnected first: the start-up commands run before it", false, true, {}, "6:OK", {5000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TEngineRig rig;
        rig.Head->SetReply(vexo::opReadVersion, QByteArray("VXH 2.4:8") + '\0');
        rig.Head->SetReply(vexo::opReadID, Hex("53 49 4D 30 30 31"));
        rig.Head->SetReply(vexo::opReadTemp, Hex("20 01"));
        if (c.LinkUp) {
            rig.ConnectQuietly();
        }
        rig.Head->ConnectSucceeds = c.ConnectSucceeds;
        rig.Head->SendFailure = c.SendFailure;
        EXPECT_EQ(rig.Ask(6, QStringLiteral("RESET")), c.Reply);
        ASSERT_TRUE(rig.WaitIdle());
        EXPECT_FALSE(rig.Engine->InUserReset);
        EXPECT_EQ(rig.Sleeps, c.Sleeps);
        EXPECT_LE(rig.Head->SentCount(vexo::opReadVersion), 1);

        rig.Head->ConnectSucceeds = true;
        rig.Sleeps.clear();
        EXPECT_EQ(rig.Ask(7, QStringLiteral("READ TEMP")), QStringLiteral("7:18"));
        ASSERT_TRUE(rig.WaitIdle());
        EXPECT_TRUE(rig.Engine->InstrumentConnected());
        EXPECT_TRUE(rig.Sleeps.isEmpty());
    }
}

TEST_F(Dispatcher, StopLeavesTheRunningChildNoParentToMistakeANewCommandFor) {
    // The reading's conversion is on the wire when STOP takes the reading away; the next
    // command queued may be given the reading's memory, and must not be failed in its stead.
    Rig.Head->Script(vexo::opReadADC, THeadAnswer::Silent());
    Rig.Send(1, QStringLiteral("READ ELECTROMETER"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Rig.Engine->InCommand; }));
    // TopCommand is the child on the wire. STOP must detach it from its parent yet leave it on top
    // until its time-out. The later READ TEMP is then answered 18 and sent once.
    TVexoCommand* running = Rig.Engine->TopCommand();
    ASSERT_NE(running->Parent, nullptr);
    Rig.Send(2, QStringLiteral("STOP"));
    ASSERT_EQ(Rig.Engine->TopCommand(), running);
    EXPECT_EQ(running->Parent, nullptr);
    Rig.Send(3, QStringLiteral("READ TEMP"));
    Rig.Head->FireTimeout();
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Replies(), (QStringList{"2:OK", "3:18"}));
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadTemp), 1);
}

// A Restart answer fails the waiting command, logs "Head Has Reset", records HeadResetTime and
// drops the link.
TEST_F(Dispatcher, HeadRestartFailsTheWaitingCommandAndDropsTheLink) {
    Rig.Head->Script(vexo::opReadTemp, THeadAnswer{THeadAnswer::Restart, {}});
    EXPECT_EQ(Rig.Ask(4, QStringLiteral("READ TEMP")), QStringLiteral("4:!failed"));
    EXPECT_FALSE(Rig.Engine->InstrumentConnected());
    EXPECT_TRUE(Rig.Errors().contains(QStringLiteral("Head Has Reset")));
    EXPECT_GT(Rig.Engine->HeadResetTime, 0);
    EXPECT_EQ(Rig.Sleeps, (QList<int>{5000}));  // the head's time to come back
}

// PROMPT hands its text to the UI unchanged, including the inner double space, and answers <no
// data>. A client's DISCONNECT answers OK and drops the link without asking the Yes/No question.
TEST_F(Dispatcher, DisconnectPromptAndLogVerbs) {
    EXPECT_EQ(Rig.Ask(1, QStringLiteral("PROMPT Check the  inlet")), QStringLiteral("1:<no data>"));
    EXPECT_EQ(Rig.Ui.Texts(urPrompt), (QStringList{"Check the  inlet"}));
    EXPECT_EQ(Rig.Ask(2, QStringLiteral("DISCONNECT")), QStringLiteral("2:OK"));
    EXPECT_FALSE(Rig.Engine->InstrumentConnected());
    EXPECT_TRUE(Rig.Ui.Texts(urYesNo).isEmpty());
}

// DoVexoCommand throws "Command is still active!" while InCommand is set, and the resolved command
// is not sent.
TEST_F(Dispatcher, SecondHandOverIsRefused) {
    Rig.Engine->Commands().AddCommand(QStringLiteral("READ TEMP"))->Resolve();
    Rig.Engine->InCommand = true;
    try {
        Rig.Engine->DoVexoCommand();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Command is still active!"));
    }
    EXPECT_TRUE(Rig.Head->Sent().isEmpty());
}

// With RepeatCount at 3, the command is sent three times before the engine goes idle.
TEST_F(Dispatcher, RepeatedCommandRunsAgain) {
    TVexoCommand* command = Rig.Engine->Commands().AddCommand(QStringLiteral("READ TEMP"));
    command->RepeatCount = 3;
    Rig.Engine->ProcessNextCommand();
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Head->SentCount(vexo::opReadTemp), 3);
}

// Twenty thousand LOG parts run without the head. The test passes only if parts are taken one
// after another rather than by nested calls, and the batch is answered once with the last part's
// result.
TEST_F(Dispatcher, ManyCommandsWithoutTheHeadDoNotDeepenTheStack) {
    QString batch;
    for (int i = 0; i < 20000; ++i) {
        batch += QStringLiteral("LOG %1").arg(i) + FSChar;
    }
    batch += QStringLiteral("READ TP");
    Rig.Engine->ClientCommand(QStringLiteral("11:") + batch);
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Replies(), (QStringList{"11:<no data>"}));
}

// The parameter is the user's answer to the emission question.
class EmissionCheck : public ::testing::TestWithParam<bool> {};

// With emission reported ON, DisconnectInstrument(true) asks the Yes/No question. Yes adds the
// switch-off sequence, and No sends only the emission read. The ADC and filament readings are
// removed because they may come in between. The link is dropped either way.
TEST_P(EmissionCheck, DisconnectOffersToSwitchTheEmissionOff) {
    const bool answer = GetParam();
    TEngineRig rig;
    rig.ConnectQuietly(0);
    rig.Head->SetReply(vexo::opReadEmission, Hex("75 09"));
    rig.Ui.YesNoAnswers.Queue.push_back(answer);
    EXPECT_TRUE(rig.Engine->DisconnectInstrument(true));
    EXPECT_EQ(rig.Ui.Texts(urYesNo), (QStringList{"Emission is ON, would you like to turn it off?"}));
    const QList<int> switchOff = {vexo::opReadEmission, vexo::opSetAllDacs, vexo::opSet12BitDAC,
                                  vexo::opSetEmission};
    QList<int> sent = rig.Head->SentOpcodes();
    sent.removeAll(vexo::opReadADC);  // the reading that follows a SEM change
    sent.removeAll(vexo::opReadFilMonitor);
    EXPECT_EQ(sent, answer ? switchOff : QList<int>{vexo::opReadEmission});
    EXPECT_FALSE(rig.Engine->InstrumentConnected());
    if (answer) {
        EXPECT_EQ(rig.Head->Sent().last(), Hex("01 00 10 00 00"));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, EmissionCheck, ::testing::Bool());

// ConnectionType 2 makes the engine a virtual instrument: it is connected without any link, and
// its cached serial is VIRTUAL. Commands, even unknown ones, are answered locally, nothing is sent
// and no connect is made.
TEST(VirtualInstrument, AnswersWithoutTheHead) {
    TEngineRig rig;
    rig.Engine->Config.ConnectionType = 2;
    EXPECT_TRUE(rig.Engine->InstrumentConnected());
    EXPECT_EQ(rig.Engine->CachedSerial(), QStringLiteral("VIRTUAL"));
    EXPECT_EQ(rig.Ask(1, QStringLiteral("SET AMP_GAIN 10G")), QStringLiteral("1:OK"));
    EXPECT_EQ(rig.Ask(2, QStringLiteral("FOO")), QStringLiteral("2:OK"));
    // A reading comes from the stored spectrum (no mass set: its floor, in raw units).
    const QString reading = rig.Ask(3, QStringLiteral("READ ELECTROMETER"));
    ASSERT_TRUE(reading.startsWith(QLatin1String("3:"))) << qPrintable(reading);
    EXPECT_GT(TransportStrToFloat(reading.mid(2)), 8388608);
    EXPECT_TRUE(rig.Head->Sent().isEmpty());
    EXPECT_EQ(rig.Head->Connects, 0);
    EXPECT_EQ(rig.Engine->CurrentGain(), ag100M);  // after-reply work does not run
}

}  // namespace
}  // namespace enginetest
