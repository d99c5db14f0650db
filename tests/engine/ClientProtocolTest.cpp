// The client text protocol: what a request looks like, how it may arrive in pieces and in
// batches, and the one reply each command gets.
#include <gtest/gtest.h>

#include "engine/CommandCodes.h"
#include "foundation/Exceptions.h"
#include "tests/engine/EngineRig.h"
#include "tests/support/EventLoop.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;

// STX and ETX wrap a reply, and may also wrap a request; FS separates the parts of a batched
// request.
const QChar STXChar(0x02);
const QChar ETXChar(0x03);
const QChar FSChar(0x1C);

// Each test starts with the link already up and a test head that answers READ ID and READ TEMP
// with fixed payloads, so replies can be compared as plain text.
class ClientProtocol : public ::testing::Test {
protected:
    ClientProtocol() {
        Rig.ConnectQuietly();
        Rig.Head->SetReply(vexo::opReadID, Hex("53 49 4D 30 30 31"));
        Rig.Head->SetReply(vexo::opReadTemp, Hex("20 01"));  // 18 degC
    }
    TEngineRig Rig;
};

// The request is split at its first colon: 12 becomes LastCommandID and the rest becomes the
// command text. The reply repeats the identifier and shows the head's payload as hex digits. Once
// it is answered the engine is idle again, with ProcessingCommand false and Last_Command cleared.
TEST_F(ClientProtocol, RepliesCarryTheIdentifierBetweenStxAndEtx) {
    Rig.Engine->ClientCommand(QStringLiteral("12:READ ID"));
    ASSERT_TRUE(Rig.WaitForReplies(1));
    EXPECT_EQ(Rig.Responses.at(0), STXChar + QStringLiteral("12:53494D303031") + ETXChar);
    EXPECT_EQ(Rig.Engine->LastCommandID, 12);
    EXPECT_EQ(Rig.Engine->LastClientCommand, QStringLiteral("READ ID"));
    EXPECT_FALSE(Rig.Engine->ProcessingCommand);
    EXPECT_TRUE(Rig.Engine->Last_Command.isEmpty());
}

// Once STX follows the identifier, the engine buffers text until ETX arrives. Meanwhile nothing is
// queued or sent. The whole buffered text then runs as one request, and the buffer is emptied.
TEST_F(ClientProtocol, WrappedRequestMayArriveInPieces) {
    Rig.Engine->ClientCommand(QStringLiteral("12:") + STXChar + QStringLiteral("READ"));
    EXPECT_EQ(Rig.Engine->Commands().Count(), 0);
    EXPECT_TRUE(Rig.Head->Sent().isEmpty());
    // A colon in a later piece belongs to the text.
    Rig.Engine->ClientCommand(QStringLiteral(" TEMP") + ETXChar);
    ASSERT_TRUE(Rig.WaitForReplies(1));
    // Replies() gives the answers without their STX and ETX, unlike Responses, which holds them as
    // sent.
    EXPECT_EQ(Rig.Replies(), (QStringList{"12:18"}));
    EXPECT_TRUE(Rig.Engine->ReceiveBuffer.isEmpty());
}

// These are four malformed shapes: no colon, an empty identifier, empty text, and an empty wrapped
// text. None of them is answered, sent or queued; the 50 ms of event processing gives a late reply
// time to appear.
TEST_F(ClientProtocol, RequestsWithoutIdentifierOrTextAreDroppedUnanswered) {
    for (const QString& text : {QStringLiteral("READ ID"), QStringLiteral(":READ ID"), QStringLiteral("12:"),
                                QStringLiteral("12:") + STXChar + ETXChar}) {
        Rig.Engine->ClientCommand(text);
    }
    testsupport::ProcessEventsFor(50ms);
    EXPECT_TRUE(Rig.Responses.isEmpty());
    EXPECT_TRUE(Rig.Head->Sent().isEmpty());
    EXPECT_EQ(Rig.Engine->Commands().Count(), 0);
}

// A non-numeric identifier makes ClientCommand throw to its caller instead of answering. The
// engine is left as it was, and the Ask below shows that the next request still works.
TEST_F(ClientProtocol, NonNumericIdentifierIsRaisedAndQueuesNothing) {
    EXPECT_THROW(Rig.Engine->ClientCommand(QStringLiteral("ab:READ ID")), Exception);
    EXPECT_EQ(Rig.Engine->Commands().Count(), 0);
    EXPECT_FALSE(Rig.Engine->ProcessingCommand);
    EXPECT_TRUE(Rig.Head->Sent().isEmpty());
    // The engine takes the next request as usual.
    EXPECT_EQ(Rig.Ask(2, QStringLiteral("READ ID")), QStringLiteral("2:53494D303031"));
}

// The parts separated by FS run on the head in order. Only one reply goes out, carrying the
// batch's identifier and the last part's result (18, from READ TEMP).
TEST_F(ClientProtocol, BatchRunsEveryPartAndAnswersOnceWithTheLast) {
    Rig.Engine->ClientCommand(QStringLiteral("3:READ ID") + FSChar + QStringLiteral("READ TEMP"));
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Head->SentOpcodes(), (QList<int>{vexo::opReadID, vexo::opReadTemp}));
    EXPECT_EQ(Rig.Replies(), (QStringList{"3:18"}));
}

// No packet reaches the head for any of these texts. Unknown verbs and names answer "unknown
// command". Parameter errors answer their message with " failed" appended. LOG and READ TP answer
// "<no data>", and SET CLIENT_TYPE answers OK. Waiting for idle after each case keeps one reply
// from spilling into the next.
TEST_F(ClientProtocol, TextsTheEngineCannotRunAreAnsweredWithoutTheHead) {
    struct {
        const char* Text;
        const char* Reply;
    } const cases[] = {
        {"FOO", "5:!Error: unknown command"},
        {"READ NOSUCH", "5:!Error: unknown command"},
        {"SET USER_DAC 3 100", "5:!Error: Channel must be 0, 1 or 2! failed"},
        {"SET AMP_GAIN 5G", "5:!Error: SET AmpGain, unknown parameter failed"},
        {"SET FOCUS", "5:!Error: Incorrect number of parameters failed"},
        {"LOG note to self", "5:<no data>"},
        {"READ TP", "5:<no data>"},
        {"SET CLIENT_TYPE whatever", "5:OK"},
        {"hal> status", "5:!failed"},  // a line only the virtual instrument understands
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Rig.Ask(5, QString::fromUtf8(c.Text)), QString::fromUtf8(c.Reply));
        EXPECT_TRUE(Rig.WaitIdle());
    }
    EXPECT_TRUE(Rig.Head->Sent().isEmpty());
    // LOG writes its text to the engine's log, which LogContains searches.
    EXPECT_TRUE(Rig.LogContains(QStringLiteral("note to self")));
}

// A parse error finishes the command at once. So even with five default retries it is answered
// once and nothing is sent; the 20 ms wait gives a retry time to appear if one were made.
TEST_F(ClientProtocol, ParseErrorIsAnsweredOnceAndNeverRetried) {
    Rig.Engine->Commands().SetDefaultRetries(5);
    EXPECT_EQ(Rig.Ask(6, QStringLiteral("SET SEM_VOLTAGE lots")),
              QStringLiteral("6:!Error: Parameter value \"lots\" is not a valid number! failed"));
    testsupport::ProcessEventsFor(20ms);
    EXPECT_EQ(Rig.Replies().size(), 1);
    EXPECT_TRUE(Rig.Head->Sent().isEmpty());
}

// The first run sets LastReplyTime to now, so the two-command block runs without progress. The
// second run sets it to 0, and each finished command of the block then reports its share with the
// block's label: 1 of 2 gives 50, and 2 of 2 gives 100.
TEST_F(ClientProtocol, ProgressGoesOutOnlyWhenTheLastReplyIsOverASecondOld) {
    Rig.Engine->LastReplyTime = Now();
    Rig.Engine->Commands().AddCommandsToTop({QStringLiteral("READ ID"), QStringLiteral("READ TEMP")},
                                            QStringLiteral("Working"));
    Rig.Engine->ProcessNextCommand();
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_TRUE(Rig.Progress().isEmpty());

    Rig.Engine->LastReplyTime = 0;
    Rig.Engine->Commands().AddCommandsToTop({QStringLiteral("READ ID"), QStringLiteral("READ TEMP")},
                                            QStringLiteral("Working"));
    Rig.Engine->ProcessNextCommand();
    ASSERT_TRUE(Rig.WaitIdle());
    EXPECT_EQ(Rig.Progress(), (QStringList{">50>Working", ">100>Working"}));
    EXPECT_TRUE(Rig.Replies().isEmpty());  // engine commands are answered to nobody
}

}  // namespace
}  // namespace enginetest
