// The TCP transport against a real loopback server standing in for the TCP/IP adapter.
#include "link/TcpTransport.h"

#include <cerrno>

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "tests/support/EventLoop.h"

using testsupport::WaitUntil;
using transport::TcpError;
using transport::TcpTransport;

namespace {

class TcpTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Listening without a port lets the system pick a free one, and SetPort takes that number,
        // so the tests need no fixed port.
        ASSERT_TRUE(Adapter.listen(QHostAddress::LocalHost));
        Tcp.SetHost(QStringLiteral("127.0.0.1"));
        Tcp.SetPort(Adapter.serverPort());
        // Each error is copied into Errors before its ErrorCode is set to 0 through the reference,
        // so Errors keeps the code as it was reported.
        QObject::connect(&Tcp, &TcpTransport::ErrorOccurred, [this](TcpError& error) {
            Errors.push_back(error);
            error.ErrorCode = 0;
        });
        QObject::connect(&Tcp, &TcpTransport::DataReceived,
                         [this](const QByteArray& bytes) { Received += bytes; });
    }

    // Connects and returns the adapter's end of the connection.
    QTcpSocket* Connect() {
        Tcp.Activate();
        // Both sides must be ready: the transport reports itself open and the server has queued
        // the accepted socket. If that never happens, the function returns nullptr so that callers
        // can ASSERT on it.
        if (!WaitUntil([&] { return Tcp.IsOpen() && Adapter.hasPendingConnections(); }))
            return nullptr;
        return Adapter.nextPendingConnection();
    }

    QTcpServer Adapter;
    TcpTransport Tcp;
    QSignalSpy Connects{&Tcp, &TcpTransport::Connected};
    QSignalSpy Disconnects{&Tcp, &TcpTransport::Disconnected};
    std::vector<TcpError> Errors;
    QByteArray Received;
};

TEST_F(TcpTransportTest, ConnectsAndCarriesBytesBothWays) {
    // The socket from nextPendingConnection is a child of the server, and QPointer turns null if
    // it is deleted, so the ASSERT and later uses see a deleted peer as null.
    QPointer<QTcpSocket> peer = Connect();
    ASSERT_TRUE(peer);
    EXPECT_EQ(Connects.size(), 1);
    EXPECT_EQ(Tcp.Description(), QStringLiteral("127.0.0.1:%1").arg(Adapter.serverPort()));

    // The length is given explicitly because the literal holds a 0x00 byte, which would otherwise
    // end the string early.
    QByteArray request("\x10\x02\x01\x00\x77\xD7\x64\x10\x03", 9);
    Tcp.Write(request);
    QByteArray atPeer;
    ASSERT_TRUE(WaitUntil([&] {
        atPeer += peer->readAll();
        return atPeer.size() >= request.size();
    }));
    EXPECT_EQ(atPeer, request);

    // The adapter's reply arrives raw, in whatever pieces it was sent, zero bytes included.
    const QByteArray reply = QByteArray("\x10\x02\xFF\x00\x77\x06", 6) + QByteArray(300, '\0') + "RESET";
    // The first 7 bytes go out and are seen to arrive before the rest is written, so the reply
    // reaches the transport in at least two pieces. The concatenation must equal the original,
    // including the 300 zero bytes.
    peer->write(reply.left(7));
    peer->flush();
    ASSERT_TRUE(WaitUntil([&] { return Received.size() >= 7; }));
    peer->write(reply.mid(7));
    ASSERT_TRUE(WaitUntil([&] { return Received.size() >= reply.size(); }));
    EXPECT_EQ(Received, reply);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(TcpTransportTest, AdapterClosingItsEndIsADisconnectNotAnError) {
    QPointer<QTcpSocket> peer = Connect();
    ASSERT_TRUE(peer);
    QByteArray receivedBeforeDisconnect;
    // Received is captured at the moment Disconnected is emitted, which checks that data written
    // before the close is delivered before the disconnect is reported.
    QObject::connect(&Tcp, &TcpTransport::Disconnected, [&] { receivedBeforeDisconnect = Received; });
    peer->write("RESET");
    peer->close();
    ASSERT_TRUE(WaitUntil([&] { return Disconnects.size() == 1; }));
    EXPECT_EQ(receivedBeforeDisconnect, QByteArray("RESET"));
    EXPECT_FALSE(Tcp.IsOpen());
    EXPECT_TRUE(Errors.empty());
    EXPECT_THROW(Tcp.Write(QByteArray("x")), Exception);
}

TEST_F(TcpTransportTest, DeactivateDropsTheLinkAtOnceAndActivateConnectsAgain) {
    ASSERT_TRUE(Connect());
    Tcp.Deactivate();
    // Checked without waiting, so Deactivate must emit Disconnected synchronously. The second
    // call, on a link that is already closed, must emit nothing more.
    EXPECT_EQ(Disconnects.size(), 1);
    EXPECT_FALSE(Tcp.IsOpen());
    Tcp.Deactivate();
    EXPECT_EQ(Disconnects.size(), 1);
    ASSERT_TRUE(Connect());
    EXPECT_EQ(Connects.size(), 2);
}

TEST_F(TcpTransportTest, RefusedConnectionIsAnErrorWithTheSystemCode) {
    const quint16 port = Adapter.serverPort();
    // The port number is read first and the server then closed, so a connection to that port is
    // refused.
    Adapter.close();  // nothing listens there any more
    Tcp.SetPort(port);
    Tcp.Activate();
    ASSERT_TRUE(WaitUntil([&] { return !Errors.empty(); }));
    EXPECT_EQ(Errors.front().ErrorCode, ECONNREFUSED);
    EXPECT_FALSE(Errors.front().Message.isEmpty());
    EXPECT_FALSE(Tcp.IsOpen());
    EXPECT_TRUE(Connects.isEmpty());
    EXPECT_TRUE(Disconnects.isEmpty());
}

// The engine's handler may wait in the event loop for the rest of a reply (a user reset waits
// for its answer); the rest must reach it there.
TEST_F(TcpTransportTest, AHandlerWaitingInTheEventLoopReceivesWhatFollows) {
    QPointer<QTcpSocket> peer = Connect();
    ASSERT_TRUE(peer);
    bool sawRestInside = false;
    bool waiting = false;
    // Qt calls slots in connection order, so the fixture's slot has already appended the first
    // chunk to Received. The waiting flag makes the nested emission, raised while WaitUntil runs,
    // return early instead of recursing.
    QObject::connect(&Tcp, &TcpTransport::DataReceived, [&](const QByteArray&) {
        if (waiting)
            return;
        waiting = true;
        peer->write("\x10\x03");
        sawRestInside = WaitUntil([&] { return Received.endsWith("\x10\x03"); });
        waiting = false;
    });
    peer->write("\x10\x02\x01");
    // 5 is the 3 bytes of the first write plus the 2 written from inside the handler.
    ASSERT_TRUE(WaitUntil([&] { return Received.size() >= 5; }));
    EXPECT_TRUE(sawRestInside);
    EXPECT_EQ(Received, QByteArray("\x10\x02\x01\x10\x03"));
}

TEST(TcpErrorCodes, SocketFailuresMapToTheirSystemCodes) {
    const struct {
        QAbstractSocket::SocketError Error;
        int Code;
    } cases[] = {
        {QAbstractSocket::ConnectionRefusedError, ECONNREFUSED},
        {QAbstractSocket::HostNotFoundError, EHOSTUNREACH},
        {QAbstractSocket::SocketTimeoutError, ETIMEDOUT},
        {QAbstractSocket::NetworkError, ENETUNREACH},
        {QAbstractSocket::UnknownSocketError, EIO},
    };
    // Each Qt socket error in the table must map to its listed errno value. UnknownSocketError
    // falls to EIO.
    for (const auto& c : cases)
        EXPECT_EQ(transport::SystemErrorCode(c.Error), c.Code) << c.Error;
}

}  // namespace
