// The simulated head on real links: a loopback TCP socket and a pseudo-terminal opened with
// QSerialPort, as the engine will use them, with faults put in as a test asks.
#include "tools/headsim/HeadSimulator.h"

#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSerialPort>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "tests/support/EventLoop.h"
#include "tests/tools/HeadClient.h"

using namespace headsim;
using namespace headtest;

namespace {

// Two bytes, high byte first: Word(0x7000) gives 70 00. Bits above 0xFFFF are lost through the
// char casts.
QByteArray Word(int value) {
    return QByteArray().append(static_cast<char>(value >> 8)).append(static_cast<char>(value & 0xFF));
}

// Builds the four words opSetAllDacs takes for a mass. The last word is the RF value on the
// model's scale, the first two are 35 percent of it by integer division, and the third is fixed.
QByteArray TuneTo(double mass) {
    const int rf = static_cast<int>(mass * HeadModel::RFPerAmuHigh);
    return Word(rf * 35 / 100) + Word(rf * 35 / 100) + Word(32768) + Word(rf);
}

// The engine's view of a Faraday reading: the code inverted.
double FaradayValue(const QByteArray& reading) {
    if (reading.size() != 3) {
        ADD_FAILURE() << "reading of " << reading.size() << " bytes";
        // A wrong size is recorded as a test failure but still returns 0, so a caller that is
        // averaging can carry on.
        return 0;
    }
    // The three bytes are big-endian. Subtracting from 16777215 (0xFFFFFF) makes a lower code the
    // larger value; for example, 00 00 0A gives 16777205.
    const quint32 code = (static_cast<quint32>(static_cast<quint8>(reading[0])) << 16) |
                         (static_cast<quint32>(static_cast<quint8>(reading[1])) << 8) |
                         static_cast<quint8>(reading[2]);
    return 16777215.0 - code;
}

// The scripted start of a session, the same on every link.
void ExpectIdentityExchange(HeadClient& client) {
    // Each Request waits for its reply, so every step is checked before the next request goes out.
    // The caller checks the simulator's record of these five requests.
    const auto ping = client.Request(opPing);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->Valid, validate_pass);
    EXPECT_EQ(ping->com_response, opPing);
    EXPECT_EQ(ping->AckNak, 0x06);
    EXPECT_TRUE(ping->StrippedData.isEmpty());

    const auto version = client.Request(opReadVersion);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->Valid, validate_pass);
    EXPECT_EQ(version->StrippedData, QByteArray("VXH-SIM 2.4:8\0", 14));

    const auto id = client.Request(opReadID);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->StrippedData.toHex().toUpper(), QByteArray("53494D303031"));

    const auto temperature = client.Request(opReadTemp);
    ASSERT_TRUE(temperature);
    ASSERT_EQ(temperature->StrippedData.size(), 2);
    // The temperature arrives low byte first. 32.5 degrees at 0.0625 per step is a raw value of
    // 520, which is the bytes 08 02.
    const int raw = static_cast<quint8>(temperature->StrippedData[1]) * 256 +
                    static_cast<quint8>(temperature->StrippedData[0]);
    EXPECT_DOUBLE_EQ(raw * 0.0625, 32.5);

    // 0x10 asks for 16 bytes starting at 0x7000, which is the size checked next.
    const auto header = client.Request(opReadMemBlock, Word(0x7000) + '\x10');
    ASSERT_TRUE(header);
    ASSERT_EQ(header->StrippedData.size(), 16);
    EXPECT_EQ(header->StrippedData.mid(2, 4), QByteArray("VFT2"));
}

// Each test gets its own simulator on a port the system picks. SetUp waits until the simulator
// itself counts the connection, so no request is sent before the connection has been accepted.
class HeadOverTcp : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Simulator.ListenTcp(0)) << Simulator.ErrorString().toStdString();
        ASSERT_NE(Simulator.TcpPort(), 0);
        Socket.connectToHost(QHostAddress::LocalHost, Simulator.TcpPort());
        ASSERT_TRUE(
            testsupport::WaitUntil([this] { return Socket.state() == QAbstractSocket::ConnectedState; }));
        ASSERT_TRUE(testsupport::WaitUntil([this] { return Simulator.TcpClients() == 1; }));
    }

    // Declared first, so it is destroyed last, after the socket and client that use its port.
    HeadSimulator Simulator;
    QTcpSocket Socket;
    // Client holds a reference to Socket, so it must be declared after it.
    HeadClient Client{Socket};
};

}  // namespace

TEST_F(HeadOverTcp, AnswersTheScriptedExchangeAndRecordsIt) {
    ExpectIdentityExchange(Client);
    const QList<HeadRequest>& requests = Simulator.Requests();
    // Five records in order, one for each request of the exchange.
    ASSERT_EQ(requests.size(), 5);
    const int expected[] = {opPing, opReadVersion, opReadID, opReadTemp, opReadMemBlock};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(requests[i].Opcode, expected[i]);
        EXPECT_EQ(requests[i].Channel, 1);
        EXPECT_TRUE(requests[i].CrcOk);
        EXPECT_EQ(requests[i].Link, LinkKind::Tcp);
    }
    // Params keeps exactly the parameter bytes that were passed to Request.
    EXPECT_EQ(requests[4].Params, Word(0x7000) + '\x10');
}

TEST_F(HeadOverTcp, SpectrumPointNearTheNitrogenPeakIsLargerThanBesideIt) {
    // The state check confirms the emission command took effect before any spectrum point is read.
    ASSERT_TRUE(Client.Request(opSetEmission, QByteArray::fromHex("0101")));
    ASSERT_TRUE(Simulator.State().EmissionOn);
    // Each mass gets five readings averaged, so the comparison rests on a mean rather than a
    // single sample. A missing reply adds 0 and pulls the mean down.
    const auto meanAt = [this](double mass) {
        EXPECT_TRUE(Client.Request(opSetAllDacs, TuneTo(mass)));
        double sum = 0;
        for (int i = 0; i < 5; ++i) {
            const auto reply = Client.Request(opReadADC);
            sum += reply ? FaradayValue(reply->StrippedData) : 0;
        }
        return sum / 5;
    };
    EXPECT_GT(meanAt(28.0), meanAt(26.0) + 1000);
    // 27.9 is a tenth of a mass unit off the peak and must still read high, so the simulated peak
    // has width.
    EXPECT_GT(meanAt(27.9), meanAt(26.0) + 1000);
}

// One fixture connection serves every case in turn. Each case sets a one-shot fault and runs its
// check, and then a ping shows the fault was used up.
TEST_F(HeadOverTcp, InjectedFaultsShowOnTheWire) {
    struct Case {
        const char* Name;
        HeadFault Fault;
        std::function<void(HeadClient&, HeadSimulator&)> Check;
    };
    const Case cases[] = {
        {"NAK refuses and leaves the state alone", HeadFault::Nak(),
         [](HeadClient& client, HeadSimulator& sim) {
             const auto reply = client.Request(opSetEmission, QByteArray::fromHex("0101"));
             ASSERT_TRUE(reply);
             EXPECT_EQ(reply->Valid, validate_pass);
             EXPECT_EQ(reply->AckNak, 0x15);
             EXPECT_EQ(reply->com_response, opSetEmission);
             EXPECT_FALSE(sim.State().EmissionOn);
         }},
        {"corrupted CRC", HeadFault::CorruptCrc(),
         [](HeadClient& client, HeadSimulator&) {
             const auto reply = client.Request(opSetEmission, QByteArray::fromHex("0101"));
             ASSERT_TRUE(reply);
             EXPECT_EQ(reply->Valid, validate_fail);
             EXPECT_EQ(reply->AckNak, 0x06);  // the head did the work; only the frame is damaged
         }},
        {"dropped reply", HeadFault::Drop(),
         [](HeadClient& client, HeadSimulator& sim) {
             client.Send(opSetEmission, QByteArray::fromHex("0101"));
             // Send does not wait, so waiting on the simulator's count makes sure the request was
             // handled before the missing reply is looked for.
             ASSERT_TRUE(testsupport::WaitUntil([&sim] { return sim.RequestCount(opSetEmission) == 1; }));
             EXPECT_FALSE(client.NextReply(200ms));
             EXPECT_TRUE(sim.State().EmissionOn);  // done, but never answered
         }},
        {"delayed reply", HeadFault::Delayed(1500),
         [](HeadClient& client, HeadSimulator& sim) {
             client.Send(opSetEmission, QByteArray::fromHex("0101"));
             ASSERT_TRUE(testsupport::WaitUntil([&sim] { return sim.RequestCount(opSetEmission) == 1; }));
             // No reply comes within 100 ms, then one comes within 10 s. The 1500 ms delay falls
             // between the two waits.
             EXPECT_FALSE(client.NextReply(100ms));
             const auto reply = client.NextReply(10s);
             ASSERT_TRUE(reply);
             EXPECT_EQ(reply->com_response, opSetEmission);
         }},
        {"garbage before the frame", HeadFault::GarbageBefore(QByteArray::fromHex("55AA")),
         [](HeadClient& client, HeadSimulator&) {
             const auto reply = client.Request(opSetEmission, QByteArray::fromHex("0101"));
             ASSERT_TRUE(reply);
             EXPECT_EQ(reply->Valid, validate_pass);
             // Received holds the raw bytes, so the fault bytes are seen directly ahead of the
             // frame's first two bytes.
             EXPECT_TRUE(client.Received().startsWith(QByteArray::fromHex("55AA1002")));
         }},
        {"split into pieces", HeadFault::Split(2),
         [](HeadClient& client, HeadSimulator&) {
             const auto reply = client.Request(opReadVersion);
             ASSERT_TRUE(reply);
             EXPECT_EQ(reply->Valid, validate_pass);
             // More than one read shows the reply arrived in pieces, and the Valid check shows the
             // client still joined them.
             EXPECT_GT(client.Reads(), 1);
         }},
        {"restart notice instead of the reply", HeadFault::Restart(),
         [](HeadClient& client, HeadSimulator& sim) {
             // EmissionOn is set by hand so that the restart can be seen to clear it.
             sim.State().EmissionOn = true;
             client.Send(opReadTemp);
             ASSERT_TRUE(testsupport::WaitUntil([&client] { return client.Received().endsWith("RESET"); }));
             // Only the notice arrives; no reply to the temperature request comes before it.
             EXPECT_EQ(client.Received(), QByteArray("RESET"));
             EXPECT_FALSE(sim.State().EmissionOn);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a power-cycled state, an empty request record and an empty receive
        // buffer, so the effects of one case do not carry into the next.
        Simulator.Model().PowerCycle();
        Simulator.ClearRequests();
        Client.ForgetReceived();
        // Split goes on the version reply, which is long enough to cut into pieces. Restart goes
        // on the temperature request its check sends, and the others go on the emission command
        // their checks send.
        const int opcode = c.Fault.Kind == FaultKind::Split     ? opReadVersion
                           : c.Fault.Kind == FaultKind::Restart ? opReadTemp
                                                                : opSetEmission;
        Simulator.FailNextReply(opcode, c.Fault);
        c.Check(Client, Simulator);
        // The fault was for one reply only: the next one is whole.
        Client.ForgetReceived();
        const auto next = Client.Request(opPing);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->Valid, validate_pass);
        EXPECT_EQ(next->AckNak, 0x06);
    }
}

// Disconnect closes only this connection. The listener stays open, and a new client is still
// answered.
TEST_F(HeadOverTcp, DisconnectFaultDropsTheConnection) {
    Simulator.FailNextReply(opReadID, HeadFault::Disconnect());
    Client.Send(opReadID);
    EXPECT_TRUE(
        testsupport::WaitUntil([this] { return Socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(testsupport::WaitUntil([this] { return Simulator.TcpClients() == 0; }));

    // The head is still there for the next connection.
    QTcpSocket again;
    again.connectToHost(QHostAddress::LocalHost, Simulator.TcpPort());
    HeadClient client(again);
    ASSERT_TRUE(
        testsupport::WaitUntil([&again] { return again.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(client.Request(opPing));
}

TEST_F(HeadOverTcp, DamagedRequestsGetNoReply) {
    // A short frame with one bit flipped in a CRC byte, followed by a frame of a single byte. Both
    // count as bad frames and neither gets a reply.
    QByteArray frame = hdlc::EncodeFrame(QByteArray::fromHex("010077"));
    frame[5] = static_cast<char>(frame[5] ^ 0x01);  // a CRC byte
    Client.SendRaw(frame);
    Client.SendRaw(hdlc::EncodeFrame(QByteArray::fromHex("01")));  // too short for an opcode
    ASSERT_TRUE(testsupport::WaitUntil([this] { return Simulator.BadFrames() == 2; }));
    // The request with the bad CRC is still recorded, with CrcOk false.
    EXPECT_FALSE(Simulator.Requests().first().CrcOk);
    EXPECT_FALSE(Client.NextReply(200ms));
    // Noise between frames is skipped; the next good request is answered.
    Client.SendRaw(QByteArray::fromHex("00FF1003"));
    EXPECT_TRUE(Client.Request(opPing));
}

TEST_F(HeadOverTcp, OldProtocolRepliesCarryNoHeader) {
    // The protocol set on the state applies from the next reply on, with no reconnect.
    Simulator.State().Protocol = 5;
    const auto temperature = Client.Request(opReadTemp);
    ASSERT_TRUE(temperature);
    // Only the raw temperature bytes come back, the same 520 steps as in the identity exchange,
    // and AckNak is 0 because there is no header.
    EXPECT_EQ(temperature->StrippedData, QByteArray::fromHex("0802"));
    EXPECT_EQ(temperature->AckNak, 0);
    const auto tgd = Client.Request(opSetTGD, QByteArray::fromHex("010307D0"));
    ASSERT_TRUE(tgd);
    EXPECT_EQ(tgd->AckNak, 0x15);  // the opcode came with protocol 7
}

// The ACK comes first and the RESET notice later, and the restart then clears emission.
TEST_F(HeadOverTcp, ResetAcknowledgesThenRestarts) {
    ASSERT_TRUE(Client.Request(opSetEmission, QByteArray::fromHex("0101")));
    const auto reply = Client.Request(opReset);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->AckNak, 0x06);
    EXPECT_TRUE(testsupport::WaitUntil([this] { return Client.Received().endsWith("RESET"); }));
    EXPECT_FALSE(Simulator.State().EmissionOn);
}

TEST_F(HeadOverTcp, RestartCutsOffWhatTheHeadWasStillSending) {
    // The version reply is on its way out (in pieces, or still held back) when the next
    // request makes the head restart: nothing of it may follow the notice.
    struct Case {
        const char* Name;
        HeadFault Fault;
        qsizetype BytesBeforeNotice;
    };
    const Case cases[] = {
        {"split reply after its first piece", HeadFault::Split(1), 1},
        {"delayed reply before it left", HeadFault::Delayed(100), 0},
    };
    // The whole version frame is first captured from an undisturbed request, to compare against
    // what a cut-off reply leaves behind.
    const QByteArray versionFrame = [this] {
        Client.ForgetReceived();
        Client.Request(opReadVersion);
        return Client.Received();
    }();
    ASSERT_GT(versionFrame.size(), 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Client.ForgetReceived();
        Simulator.FailNextReply(opReadVersion, c.Fault);
        Simulator.FailNextReply(opReadTemp, HeadFault::Restart());
        Client.Send(opReadVersion);
        // Both requests are sent without waiting, so the restart comes while the version reply is
        // still going out or still held back.
        Client.Send(opReadTemp);
        ASSERT_TRUE(testsupport::WaitUntil([this] { return Client.Received().endsWith("RESET"); }));
        // Longer than the whole split frame or the delay would take.
        testsupport::ProcessEventsFor(300ms);
        // Split(1) lets exactly one byte out before the notice; Delayed lets none out.
        EXPECT_EQ(Client.Received(), versionFrame.first(c.BytesBeforeNotice) + "RESET");

        // The restarted head answers the next request whole.
        Client.ForgetReceived();
        const auto next = Client.Request(opPing);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->Valid, validate_pass);
    }
}

// A restart fault that comes after an acknowledged reset, but before that reset's own restart,
// takes its place. Only one notice arrives, and emission set after it stays on.
TEST_F(HeadOverTcp, ARestartBeforeAnAcknowledgedResetIsTheOnlyOne) {
    ASSERT_TRUE(Client.Request(opReset));
    Client.ForgetReceived();
    Simulator.FailNextReply(opReadTemp, HeadFault::Restart());
    Client.Send(opReadTemp);
    ASSERT_TRUE(testsupport::WaitUntil([this] { return Client.Received().endsWith("RESET"); }));
    Simulator.State().EmissionOn = true;
    // Past the moment the acknowledged reset would have restarted the head.
    testsupport::ProcessEventsFor(300ms);
    EXPECT_EQ(Client.Received(), QByteArray("RESET"));
    EXPECT_TRUE(Simulator.State().EmissionOn);
}

// With Every 2, the rule NAKs the second and fourth of four temperature reads. The 20 ms latency
// slows each reply without changing it, and ClearFaults ends the rule.
TEST_F(HeadOverTcp, StandingRuleAndLatencyApplyToEveryMatchingReply) {
    FaultRule rule;
    rule.Fault = HeadFault::Nak();
    rule.Opcode = opReadTemp;
    rule.Every = 2;
    Simulator.AddFaultRule(rule);
    Simulator.SetReplyLatency(20);
    QList<int> ackNak;
    for (int i = 0; i < 4; ++i) {
        const auto reply = Client.Request(opReadTemp);
        ASSERT_TRUE(reply);
        ackNak.append(reply->AckNak);
    }
    EXPECT_EQ(ackNak, (QList<int>{0x06, 0x15, 0x06, 0x15}));
    Simulator.ClearFaults();
    EXPECT_EQ(Client.Request(opReadTemp)->AckNak, 0x06);
}

TEST(HeadOverPty, SameExchangeThroughASerialPort) {
    HeadSimulator simulator;
    ASSERT_TRUE(simulator.OpenPty()) << simulator.ErrorString().toStdString();
    // The simulator opens the pty itself and reports the device path for the client to open.
    ASSERT_TRUE(simulator.PtyPath().startsWith(QStringLiteral("/dev/")));

    QSerialPort port(simulator.PtyPath());
    port.setBaudRate(38400);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    HeadClient client(port);
    ExpectIdentityExchange(client);
    EXPECT_EQ(simulator.Requests().first().Link, LinkKind::Pty);

    // A payload with DLE bytes in it passes the terminal unchanged in both directions.
    const auto written = client.Request(opWriteMemBlock, QByteArray::fromHex("1010 04 10031002"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->AckNak, 0x06);
    const auto read = client.Request(opReadMemBlock, QByteArray::fromHex("1010 04"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->StrippedData, QByteArray::fromHex("10031002"));

    const auto nak = [&] {
        // An opcode of -1 matches any reply, so the ping's reply is the one refused.
        simulator.FailNextReply(-1, HeadFault::Nak());
        return client.Request(opPing);
    }();
    ASSERT_TRUE(nak);
    EXPECT_EQ(nak->AckNak, 0x15);
}

TEST(HeadOverPty, HangUpGivesANewTerminalBehindTheLink) {
    const QString link =
        QDir::temp().filePath(QStringLiteral("headsim-link-%1").arg(QCoreApplication::applicationPid()));
    HeadSimulator simulator;
    ASSERT_TRUE(simulator.OpenPty(link)) << simulator.ErrorString().toStdString();
    // The given path is a symbolic link to the current pty.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), simulator.PtyPath());
    const QString first = simulator.PtyPath();

    {
        QSerialPort port(link);
        ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
        HeadClient client(port);
        ASSERT_TRUE(client.Request(opPing));
        simulator.FailNextReply(opPing, HeadFault::Disconnect());
        client.Send(opPing);
        // The disconnect fault hangs up the terminal, and the simulator then opens a new one with
        // a different path, which the link follows.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return simulator.PtyPath() != first; }));
    }
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), simulator.PtyPath());
    QSerialPort port(link);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    HeadClient client(port);
    EXPECT_TRUE(client.Request(opPing));
}

// Pending delayed replies must not outlive the client or the simulator. A client that leaves first
// gets no stray reply, and destroying the simulator closes the socket without sending anything.
TEST(HeadLifetime, LinksAndSimulatorMayGoWhileRepliesArePending) {
    auto simulator = std::make_unique<HeadSimulator>();
    ASSERT_TRUE(simulator->ListenTcp(0));
    const auto connectClient = [&simulator](QTcpSocket& socket) {
        socket.connectToHost(QHostAddress::LocalHost, simulator->TcpPort());
        return testsupport::WaitUntil([&] { return simulator->TcpClients() == 1; });
    };

    // The client leaves before its delayed reply is due.
    {
        QTcpSocket socket;
        ASSERT_TRUE(connectClient(socket));
        HeadClient client(socket);
        simulator->FailNextReply(-1, HeadFault::Delayed(150));
        client.Send(opPing);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return simulator->RequestCount(opPing) == 1; }));
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] { return simulator->TcpClients() == 0; }));
    // 300 ms is past the 150 ms delay, so a reply still due to the departed client would fire
    // during this wait.
    testsupport::ProcessEventsFor(300ms);

    // The simulator goes with a client connected and a delayed reply due.
    QTcpSocket socket;
    ASSERT_TRUE(connectClient(socket));
    HeadClient client(socket);
    simulator->FailNextReply(-1, HeadFault::Delayed(150));
    client.Send(opPing);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return simulator->RequestCount(opPing) == 1; }));
    // The simulator is destroyed while its delayed reply is still due; the socket must close and
    // no reply may follow.
    simulator.reset();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }));
    testsupport::ProcessEventsFor(300ms);
    EXPECT_FALSE(client.NextReply(0ms));
}
