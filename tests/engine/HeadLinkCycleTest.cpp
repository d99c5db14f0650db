// The head link cycle over scripted transports: framing, the TCP byte stream with its restart
// notice, the reply timer with each line's allowance, every time-out and error path with its
// log text.
#include "engine/HeadLinkCycle.h"

#include <algorithm>

#include <QTimer>

#include <gtest/gtest.h>

#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "link/hdlc.h"
#include "tests/engine/EngineRig.h"
#include "tests/link/MockLinks.h"
#include "tests/support/EventLoop.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;
using testsupport::MockSerialLink;
using testsupport::MockTcpLink;

// A reply frame as a head of protocol 6 and above sends it: header, then the data.
QByteArray ReplyFrame(quint8 Opcode, const QByteArray& Data, quint8 AckNak = 0x06) {
    // The header is 0xFF, 0x00, the opcode and the ack byte, followed by the data; the whole
    // payload is then framed with its CRC by the hdlc encoder.
    QByteArray payload;
    payload.append(char(0xFF)).append(char(0x00)).append(char(Opcode)).append(char(AckNak)).append(Data);
    return hdlc::EncodeFrame(payload);
}

// Builds the same reply as ReplyFrame with an ack of 0x06, but with a CRC that cannot match the
// payload.
QByteArray WithBadCrc(quint8 Opcode, const QByteArray& Data) {
    QByteArray payload;
    payload.append(char(0xFF)).append(char(0x00)).append(char(Opcode)).append(char(0x06)).append(Data);
    QByteArray body = hdlc::AppendCrc(payload);
    // Inverting every bit of the last CRC byte guarantees a mismatch while the frame's length and
    // markers stay intact.
    body[body.size() - 1] = char(~body[body.size() - 1]);
    // The frame is assembled by hand because EncodeFrame would compute a correct CRC; the body is
    // byte-stuffed and wrapped in the same two-byte start and end markers.
    return QByteArray("\x10\x02", 2) + hdlc::Stuff(body) + QByteArray("\x10\x03", 2);
}

class LinkCycle : public ::testing::Test {
protected:
    LinkCycle() {
        // Raw pointers to the mock links and the cycle are kept before ownership moves on, so
        // tests can drive and inspect them; they stay valid only while Engine lives.
        auto serial = std::make_unique<MockSerialLink>();
        auto tcp = std::make_unique<MockTcpLink>();
        Serial = serial.get();
        Tcp = tcp.get();
        auto cycle = std::make_unique<THeadLinkCycle>(std::move(serial), std::move(tcp));
        Cycle = cycle.get();
        Engine = std::make_unique<TVexoConnection>(nullptr, std::move(cycle));
        // Replies are unwrapped as they arrive, so tests compare plain "id:text" strings.
        Engine->OnResponse = [this](const QString& r) { Replies.append(Unwrapped(r)); };
        // The first nine characters of each log line are dropped, so assertions can match the rest
        // of the line exactly.
        Engine->EngineLog().Sink = [this](const QString& line, int) { Log.append(line.mid(9)); };
        // With no recovery delay, a reset or dropped link settles without stalling the test.
        Engine->ResetRecoveryDelay = 0;
        Engine->Host = QStringLiteral("adapter");
        Engine->Port = 10001;
    }

    // Queuing the accept on the event loop instead of calling it now means it takes effect after
    // ConnectInstrument has begun the connect.
    void ConnectTcp() {
        Engine->COMInstrument = false;
        QTimer::singleShot(0, Tcp, [this] { Tcp->AcceptConnection(); });
        Engine->ConnectInstrument(false);
        ASSERT_TRUE(Engine->InstrumentConnected());
        // ConnectInstrument(false) skips the start-up commands, so the protocol is set here;
        // ReplyFrame builds replies in the form a head of protocol 6 and above sends.
        Engine->Head.Protocol = 8;
    }
    void ConnectSerial() {
        Engine->COMInstrument = true;
        Engine->ComPortNumber = 3;
        Engine->ConnectInstrument(false);
        ASSERT_TRUE(Engine->InstrumentConnected());
        Engine->Head.Protocol = 8;
    }
    bool WaitReplies(int Count) {
        return testsupport::WaitUntil([&] { return Replies.size() >= Count; }, 5s);
    }
    // QStringList::contains compares whole lines, so the text must equal a log line after its
    // first nine characters, not merely occur inside it.
    bool Logged(const QString& Text) const { return Log.contains(Text); }

    THeadlessUiHooks Ui;
    TScopedUiHooks UiScope{Ui};
    MockSerialLink* Serial;
    MockTcpLink* Tcp;
    THeadLinkCycle* Cycle;
    std::unique_ptr<TVexoConnection> Engine;
    QStringList Replies;
    QStringList Log;
};

TEST_F(LinkCycle, TcpRequestIsFramedAndAReplyInPiecesIsDecodedOnce) {
    ConnectTcp();
    EXPECT_EQ(Tcp->Host(), QStringLiteral("adapter"));
    EXPECT_EQ(Tcp->Port(), 10001);
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    ASSERT_EQ(Tcp->Written().size(), 1);
    // The request is one framed write of 01 00 61; the reply below carries the same opcode, 0x61,
    // which is how it is matched to this request.
    EXPECT_EQ(Tcp->Written().at(0), hdlc::EncodeFrame(Hex("01 00 61")));

    const QByteArray frame = ReplyFrame(0x61, Hex("20 01"));
    // The noise and the frame's three pieces test that bytes before the start marker are skipped
    // and that a frame split across reads yields a reply only when its last piece arrives.
    Tcp->FeedReceived(Hex("00 7F 55"));  // noise on the line before the frame
    Tcp->FeedReceived(frame.left(3));
    Tcp->FeedReceived(frame.mid(3, 4));
    EXPECT_TRUE(Replies.isEmpty());
    Tcp->FeedReceived(frame.mid(7));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies, (QStringList{"1:18"}));
    // PacketsReceived of 1 shows that the pieces were decoded into exactly one packet.
    EXPECT_EQ(Cycle->PacketsReceived, 1);
}

// The TCP link accepts a reply whose CRC is wrong, while the serial link fails the command, logs
// the opcode pair and attempt number, and counts one packet error.
TEST_F(LinkCycle, TcpTakesAReplyWithABadCrcSerialDoesNot) {
    ConnectTcp();
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    Tcp->FeedReceived(WithBadCrc(0x61, Hex("20 01")));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies.last(), QStringLiteral("1:18"));

    Engine->DisconnectInstrument(false);
    ConnectSerial();
    Engine->ClientCommand(QStringLiteral("2:READ TEMP"));
    Serial->FeedReceived(WithBadCrc(0x61, Hex("20 01")));
    ASSERT_TRUE(WaitReplies(2));
    EXPECT_EQ(Replies.last(), QStringLiteral("2:!failed"));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### Command Failed: \"READ TEMP\" 61 61, attempt #1")));
    EXPECT_EQ(Cycle->PacketErrors, 1);
}

TEST_F(LinkCycle, RefusedRequestFailsOnBothLinks) {
    ConnectTcp();
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    // An ack byte of 0x15 marks a refused request; both links log it as "<NAK>" and answer
    // "!failed".
    Tcp->FeedReceived(ReplyFrame(0x61, {}, 0x15));
    ASSERT_TRUE(WaitReplies(1));
    Engine->DisconnectInstrument(false);
    ConnectSerial();
    Engine->ClientCommand(QStringLiteral("2:READ TEMP"));
    Serial->FeedReceived(ReplyFrame(0x61, {}, 0x15));
    ASSERT_TRUE(WaitReplies(2));
    EXPECT_EQ(Replies, (QStringList{"1:!failed", "2:!failed"}));
    EXPECT_EQ(Log.count(QStringLiteral("###ERRROR### <NAK>")), 2);
}

TEST_F(LinkCycle, LateReplyToAnEarlierRequestIsNotTaken) {
    ConnectTcp();
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    // This reply carries opcode 0x60 while 0x61 is awaited, so it is ignored and the command keeps
    // waiting.
    Tcp->FeedReceived(ReplyFrame(0x60, Hex("53 49 4D 30 30 31")));
    testsupport::ProcessEventsFor(20ms);
    EXPECT_TRUE(Replies.isEmpty());
    EXPECT_TRUE(Engine->InCommand);
    Tcp->FeedReceived(ReplyFrame(0x61, Hex("20 01")));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies, (QStringList{"1:18"}));
    // And one that comes when nothing is asked.
    Tcp->FeedReceived(ReplyFrame(0x61, Hex("20 01")));
    testsupport::ProcessEventsFor(20ms);
    EXPECT_EQ(Replies.size(), 1);
    const auto ignored = std::count_if(Log.begin(), Log.end(), [](const QString& line) {
        return line.startsWith(QLatin1String("###ERRROR### Unexpected reply ignored: "));
    });
    EXPECT_EQ(ignored, 2);
}

TEST_F(LinkCycle, TcpRestartNoticeDropsTheLink) {
    ConnectTcp();
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    // The restart notice is split across two reads: after "RES" the link stays up, and only the
    // completing "ET" drops it and fails the waiting command.
    Tcp->FeedReceived(QByteArray("RES"));
    EXPECT_TRUE(Engine->InstrumentConnected());
    Tcp->FeedReceived(QByteArray("ET"));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies, (QStringList{"1:!failed"}));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### Head Has Reset")));
    EXPECT_FALSE(Engine->InstrumentConnected());
}

TEST_F(LinkCycle, TcpRestartNoticeEndsAFrameCutShort) {
    ConnectTcp();
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    const QByteArray frame = ReplyFrame(0x61, Hex("20 01"));
    // A restart notice that follows five bytes of an unfinished frame ends that frame, and the
    // command fails as a restart.
    Tcp->FeedReceived(frame.left(5) + QByteArray("RESET"));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies, (QStringList{"1:!failed"}));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### Head Has Reset")));
}

TEST_F(LinkCycle, TcpRestartNoticeInsideAReplyThatGoesOnIsData) {
    // Reply data (a file from the head store, say) may hold the five bytes, and a segment may
    // end right after them.
    ConnectTcp();
    Engine->ClientCommand(QStringLiteral("1:READ ID"));
    const QByteArray frame = ReplyFrame(0x60, QByteArray("RESET7"));
    // The cut falls right after the five bytes inside the reply data; because the frame continues
    // in the next read, they stay data and no restart is reported.
    const qsizetype cut = frame.indexOf("RESET") + 5;
    Tcp->FeedReceived(frame.left(cut));
    EXPECT_TRUE(Engine->InCommand);
    Tcp->FeedReceived(frame.mid(cut));
    ASSERT_TRUE(WaitReplies(1));
    // The reply text is the data bytes written as hex digits, so "RESET7" comes back as
    // 524553455437.
    EXPECT_EQ(Replies, (QStringList{"1:524553455437"}));
    EXPECT_FALSE(Logged(QStringLiteral("###ERRROR### Head Has Reset")));
    EXPECT_TRUE(Engine->InstrumentConnected());
}

TEST_F(LinkCycle, TcpTimeoutFailsTheCommandAndTheLinkStaysUp) {
    // With no adapter margin and a default time-out of 1, the unanswered request times out
    // quickly.
    Cycle->Tcp().TimeoutMargin = 0;
    Engine->Commands().DefaultTimeout = 1;
    ConnectTcp();
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies, (QStringList{"1:!failed"}));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### TCP Timeout for command READ TEMP")));
    EXPECT_TRUE(Engine->InstrumentConnected());
    // The next request goes out once the head has had the time-out again to answer late.
    Engine->ClientCommand(QStringLiteral("2:READ ID"));
    // Right after the time-out the second request is still held back, so only the first write
    // exists; it goes out later, within three seconds.
    EXPECT_EQ(Tcp->Written().size(), 1);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Tcp->Written().size() == 2; }, 3s));
}

TEST_F(LinkCycle, TcpDropAndSocketErrorFailTheWaitingCommand) {
    ConnectTcp();
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    Tcp->InjectError(104, QStringLiteral("Connection reset by peer"));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### Instrument socket error: Connection reset by peer")));

    ConnectTcp();
    Engine->ClientCommand(QStringLiteral("2:READ TEMP"));
    Tcp->DropConnection();
    ASSERT_TRUE(WaitReplies(2));
    EXPECT_EQ(Replies, (QStringList{"1:!failed", "2:!failed"}));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### Connection to instrument lost")));
    // Once the connection is lost the sample rate reads -1.
    EXPECT_EQ(Engine->CurrentSampleRate(), -1);
}

TEST_F(LinkCycle, RefusedTcpConnectIsLogged) {
    QTimer::singleShot(0, Tcp, [this] { Tcp->RefuseConnection(111, QStringLiteral("Connection refused")); });
    Engine->ConnectInstrument(true);
    EXPECT_FALSE(Engine->InstrumentConnected());
    EXPECT_TRUE(Logged(QStringLiteral("Connecting to instrument")));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### Failed to connect to adapter:10001")));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### Connection failed")));
    // A failed connect leaves no command queued.
    EXPECT_EQ(Engine->Commands().Count(), 0);
}

TEST_F(LinkCycle, ReplyIsDueWithinTheTimeoutAndTheLinesAllowance) {
    // The serial line's reply is due within the command's time-out; the adapter's buffering
    // earns its reply the margin on top.
    struct Case {
        bool Serial;
        qint64 DueMs;
    };
    // The fixture is reused for both lines, so each pass disconnects, which disarms the reply
    // timer, and clears the replies before the next connect.
    for (const Case& c : {Case{false, 8000}, Case{true, 5000}}) {
        SCOPED_TRACE(c.Serial ? "serial" : "TCP");
        if (c.Serial) {
            ConnectSerial();
        } else {
            ConnectTcp();
        }
        Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
        ASSERT_TRUE(Cycle->ReplyAwaited);
        // The expected values imply a time-out of about 5000 ms on both lines and a margin of
        // about 3000 ms on top for TCP, each checked to within 500 ms.
        EXPECT_NEAR(Cycle->ReplyDeadline.remainingTime(), c.DueMs, 500);
        Engine->DisconnectInstrument(false);
        EXPECT_FALSE(Cycle->ReplyAwaited);
        Replies.clear();
    }
}

TEST_F(LinkCycle, SerialReplyDisarmsItsTimer) {
    Engine->Commands().DefaultTimeout = 1;
    ConnectSerial();
    EXPECT_TRUE(Logged(QStringLiteral("Opening serial Port")));
    EXPECT_TRUE(Logged(QStringLiteral("Serial port opened succesfully")));
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    ASSERT_EQ(Serial->Written().size(), 1);
    EXPECT_EQ(Serial->Written().at(0), hdlc::EncodeFrame(Hex("01 00 61")));
    Serial->FeedReceived(ReplyFrame(0x61, Hex("20 01")));
    ASSERT_TRUE(WaitReplies(1));
    // The time-out the reply beat runs out.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Cycle->ReplyDeadline.hasExpired(); }, 3s));
    testsupport::ProcessEventsFor(50ms);
    EXPECT_EQ(Replies, (QStringList{"1:18"}));
    EXPECT_FALSE(Logged(QStringLiteral("###ERRROR### Serial port timeout")));
}

TEST_F(LinkCycle, SerialTimeoutsFailTheCommand) {
    Engine->Commands().DefaultTimeout = 1;
    ConnectSerial();
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### Serial port timeout")));

    // After the late reply the link is clear again.
    Serial->FeedReceived(ReplyFrame(0x61, Hex("20 01")));
    Engine->ClientCommand(QStringLiteral("2:READ TEMP"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Serial->Written().size() == 2; }, 3s));
    // A frame time-out logs "Packet Timeout", counts once, and fails the second command; the
    // serial port timeout line stays at one, so this path does not log it again.
    Serial->InjectFrameTimeout();
    ASSERT_TRUE(WaitReplies(2));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### Packet Timeout")));
    EXPECT_EQ(Cycle->TimeoutCount, 1);
    // The request the lost frame belonged to has had its time-out: its timer is done with.
    EXPECT_FALSE(Cycle->ReplyAwaited);
    EXPECT_EQ(Replies, (QStringList{"1:!failed", "2:!failed"}));
    EXPECT_EQ(Log.count(QStringLiteral("###ERRROR### Serial port timeout")), 1);
    EXPECT_TRUE(Engine->InstrumentConnected());
}

TEST_F(LinkCycle, ShorterTimeoutAfterALongerOneStillRunsOutInTime) {
    // The reply timer left running by an answered request must not carry the next request's
    // shorter time-out along to its own later end.
    Cycle->Tcp().TimeoutMargin = 0;
    ConnectTcp();
    Engine->Commands().DefaultTimeout = 4;
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    Tcp->FeedReceived(ReplyFrame(0x61, Hex("20 01")));
    ASSERT_TRUE(WaitReplies(1));
    const QDeadlineTimer firstDue = Cycle->ReplyDeadline;
    Engine->Commands().DefaultTimeout = 1;
    Engine->ClientCommand(QStringLiteral("2:READ TEMP"));
    ASSERT_TRUE(WaitReplies(2));
    EXPECT_FALSE(firstDue.hasExpired());
    EXPECT_EQ(Replies, (QStringList{"1:18", "2:!failed"}));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### TCP Timeout for command READ TEMP")));
}

TEST_F(LinkCycle, SerialRestartNoticeAndLineError) {
    ConnectSerial();
    // A line error is only logged; the link stays open until the restart notice below closes the
    // port.
    Serial->InjectLineError(QStringLiteral("framing"));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### Serial port error")));
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    Serial->FeedReceived(QByteArray("RESET"));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies, (QStringList{"1:!failed"}));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### Head Has Reset")));
    EXPECT_FALSE(Serial->IsOpen());
    EXPECT_TRUE(Logged(QStringLiteral("Closing serial port")));
    // The close confirmation is logged asynchronously, so the test waits up to two seconds for it.
    ASSERT_TRUE(
        testsupport::WaitUntil([&] { return Logged(QStringLiteral("Serial port closed succesfully")); }, 2s));
}

TEST_F(LinkCycle, SerialRestartNoticeInsideAReplyCountsOnlyWhenTheLineGoesQuiet) {
    ConnectSerial();
    // Reply data (a file from the head store, say) may hold the five bytes, and a read may end
    // right after them.
    Engine->ClientCommand(QStringLiteral("1:READ ID"));
    const QByteArray frame = ReplyFrame(0x60, QByteArray("RESET7"));
    const qsizetype cut = frame.indexOf("RESET") + 5;
    Serial->FeedReceived(frame.left(cut));
    EXPECT_TRUE(Engine->InCommand);
    Serial->FeedReceived(frame.mid(cut));
    ASSERT_TRUE(WaitReplies(1));
    // The line going quiet after a complete reply does not turn the earlier five bytes of data
    // into a restart.
    Serial->LineGoesQuiet();
    EXPECT_EQ(Replies, (QStringList{"1:524553455437"}));
    EXPECT_FALSE(Logged(QStringLiteral("###ERRROR### Head Has Reset")));
    ASSERT_TRUE(Engine->InstrumentConnected());

    // A head that restarts in the middle of its reply stops sending it.
    Engine->ClientCommand(QStringLiteral("2:READ TEMP"));
    // Here the five bytes cut a frame short, but on serial the restart counts only once the line
    // goes quiet, so the command keeps waiting until then.
    Serial->FeedReceived(ReplyFrame(0x61, Hex("20 01")).left(5) + QByteArray("RESET"));
    EXPECT_TRUE(Engine->InCommand);
    EXPECT_FALSE(Logged(QStringLiteral("###ERRROR### Head Has Reset")));
    Serial->LineGoesQuiet();
    ASSERT_TRUE(WaitReplies(2));
    EXPECT_EQ(Replies.last(), QStringLiteral("2:!failed"));
    EXPECT_TRUE(Logged(QStringLiteral("###ERRROR### Head Has Reset")));
    EXPECT_FALSE(Serial->IsOpen());
}

TEST_F(LinkCycle, CloseCheckOfTheLastPortLeavesARequestOnTheReopenedOneAlone) {
    // Reopened before the 500 ms timer could report the close: the report belongs to the old
    // port, and the request now on the wire must still get its reply.
    ConnectSerial();
    EXPECT_TRUE(Engine->DisconnectInstrument(false));
    ConnectSerial();
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    ASSERT_TRUE(Engine->InCommand);
    // The close report for the earlier port may say either closed or unable to close; the wait
    // accepts both, and afterwards the new request must still be waiting.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            return Logged(QStringLiteral("Serial port closed succesfully")) ||
                   Logged(QStringLiteral("###ERRROR### ERROR unable to close serial port close!"));
        },
        2s));
    EXPECT_TRUE(Engine->InCommand);
    Serial->FeedReceived(ReplyFrame(0x61, Hex("20 01")));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies, (QStringList{"1:18"}));
    EXPECT_FALSE(Logged(QStringLiteral("###ERRROR### ERROR unable to close serial port close!")));
    // No close report is left pending for the reopened port.
    EXPECT_FALSE(Cycle->Serial().CloseReportPending());
}

TEST_F(LinkCycle, SerialHandOverErrorsAreTheCommandsFailure) {
    Serial->FailNextOpen(QStringLiteral("Permission denied"));
    Engine->COMInstrument = true;
    Engine->ComPortNumber = 3;
    Engine->ConnectInstrument(false);
    // A failed open logs the port error text and a second, bare line.
    EXPECT_TRUE(Logged(QStringLiteral("Serial port not found or in use! Permission denied")));
    EXPECT_TRUE(Logged(QStringLiteral("Serial port not found or in use!")));
    EXPECT_FALSE(Engine->InstrumentConnected());

    ConnectSerial();
    Serial->SetWriteFailure(QStringLiteral("I/O error"));
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_FALSE(Cycle->ReplyAwaited);
    Engine->DisconnectInstrument(false);

    // The socket's own text, as the socket gives it.
    ConnectTcp();
    Tcp->SetWriteFailure(QStringLiteral("Broken pipe"));
    Engine->ClientCommand(QStringLiteral("2:READ TEMP"));
    ASSERT_TRUE(WaitReplies(2));
    // A serial write failure wraps the error in "Command raised exception:" followed by CR LF,
    // while a TCP write failure passes the socket's text as it stands; each clears the reply timer
    // and the command.
    EXPECT_EQ(Replies, (QStringList{"1:!Command raised exception: \r\nI/O error", "2:!Broken pipe"}));
    EXPECT_FALSE(Cycle->ReplyAwaited);
    EXPECT_FALSE(Engine->InCommand);
}

TEST_F(LinkCycle, EventsOfTheLineNotInUseAreIgnored) {
    ConnectSerial();
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    // With serial in use, the TCP error and TCP reply are ignored: no reply is produced and no
    // socket error is logged.
    Tcp->InjectError(104, QStringLiteral("Connection reset by peer"));
    Tcp->FeedReceived(ReplyFrame(0x61, Hex("20 02")));
    testsupport::ProcessEventsFor(20ms);
    EXPECT_TRUE(Replies.isEmpty());
    Serial->FeedReceived(ReplyFrame(0x61, Hex("20 01")));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies, (QStringList{"1:18"}));
    EXPECT_FALSE(Logged(QStringLiteral("###ERRROR### Instrument socket error: Connection reset by peer")));
}

TEST_F(LinkCycle, ClosingTheSerialPortAnswersTheWaitingCommand) {
    ConnectSerial();
    Engine->ClientCommand(QStringLiteral("1:READ TEMP"));
    // Disconnecting answers the waiting command with "!failed" and leaves the queue empty.
    EXPECT_TRUE(Engine->DisconnectInstrument(false));
    ASSERT_TRUE(WaitReplies(1));
    EXPECT_EQ(Replies, (QStringList{"1:!failed"}));
    EXPECT_EQ(Engine->Commands().Count(), 0);
}

}  // namespace
}  // namespace enginetest
