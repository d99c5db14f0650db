// The head link cycle's tests may use the scripted links of MockLinks.h in place of the real
// transports; these tests hold both to the same contract, so what passes against a mock also
// holds on a real line.
#include <cerrno>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "link/SerialPortMap.h"
#include "link/SerialTransport.h"
#include "link/TcpTransport.h"
#include "tests/link/MockLinks.h"
#include "tests/link/PseudoTerminal.h"
#include "tests/support/EventLoop.h"

using testsupport::WaitUntil;
using transport::SerialLink;
using transport::TcpError;
using transport::TcpLink;

namespace {

constexpr int ContractPort = 6;

// Drives one serial link implementation: the head sending bytes, a trigger running out.
class SerialDriver {
public:
    virtual ~SerialDriver() = default;
    virtual SerialLink& Link() = 0;
    virtual void HeadSends(const QByteArray& bytes) = 0;
    // Waits for (real) or causes (mock) the armed trigger to run out.
    virtual void Expire(int handle) = 0;
    // The head sends nothing for longer than the port waits before it takes a restart notice
    // inside a frame for the head's restart.
    virtual void StayQuiet() = 0;
};

class RealSerial : public SerialDriver {
public:
    RealSerial() {
        transport::SerialPortMap::SetDevicePath(ContractPort, FPty.SlavePath());
        FSerial.Open(ContractPort);
    }
    ~RealSerial() override { transport::SerialPortMap::SetDevicePath(ContractPort, {}); }
    SerialLink& Link() override { return FSerial; }
    void HeadSends(const QByteArray& bytes) override {
        const quint64 expected = FSerial.BytesReceived() + quint64(bytes.size());
        FPty.Send(bytes);
        ASSERT_TRUE(WaitUntil([&] { return FSerial.BytesReceived() >= expected; }));
    }
    void Expire(int handle) override {
        QSignalSpy fired(&FSerial, &SerialLink::TimerTriggerFired);
        ASSERT_TRUE(WaitUntil([&] { return !fired.isEmpty() && fired.last().at(0).toInt() == handle; }));
    }
    void StayQuiet() override {
        // A trigger armed after the port began its wait and due later than the wait ends: when
        // it fires, whatever the quiet line was going to cause has happened.
        int ticks = 1;
        while (transport::TicksToMilliseconds(ticks) < transport::SerialTransport::NoticeQuietMs + 100)
            ++ticks;
        const int handle = FSerial.AddTimerTrigger();
        ASSERT_NE(handle, 0);
        FSerial.SetTimerTrigger(handle, ticks);
        Expire(handle);
        FSerial.RemoveTimerTrigger(handle);
    }

private:
    testsupport::PseudoTerminal FPty;
    transport::SerialTransport FSerial;
};

class MockSerial : public SerialDriver {
public:
    MockSerial() { FSerial.Open(ContractPort); }
    SerialLink& Link() override { return FSerial; }
    void HeadSends(const QByteArray& bytes) override { FSerial.FeedReceived(bytes); }
    void Expire(int handle) override { FSerial.FireTimerTrigger(handle); }
    void StayQuiet() override { FSerial.LineGoesQuiet(); }

private:
    testsupport::MockSerialLink FSerial;
};

template <typename Driver>
class SerialLinkContract : public ::testing::Test {
protected:
    Driver Serial;
};

using SerialDrivers = ::testing::Types<RealSerial, MockSerial>;
TYPED_TEST_SUITE(SerialLinkContract, SerialDrivers);

TYPED_TEST(SerialLinkContract, DeliversFrameBodiesAndTheRestartNotice) {
    SerialLink& link = this->Serial.Link();
    QSignalSpy frames(&link, &SerialLink::FrameReceived);
    QSignalSpy resets(&link, &SerialLink::ResetDetected);
    const QByteArray frame("\x10\x02\xAA\x10\x10\x03\x10\x03", 8);
    this->Serial.HeadSends(frame.left(4));
    this->Serial.HeadSends(frame.mid(4) + "RESET");
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.at(0).at(0).toByteArray(), QByteArray("\xAA\x10\x10\x03", 4));
    EXPECT_EQ(resets.size(), 1);
}

// Inside a frame "RESET" may be reply data (a text file from the head store): it is the head's
// restart notice only when the line goes quiet after it, as it does when the head restarts in
// mid-frame. Each case plays its reads, lets the line stay quiet, then plays the rest.
TYPED_TEST(SerialLinkContract, ARestartNoticeInsideAFrameCountsOnlyWhenTheLineGoesQuiet) {
    const QByteArray ping("\x10\x02\x01\x00\x77\xD7\x64\x10\x03", 9);
    const QByteArray pingBody("\x01\x00\x77\xD7\x64", 5);
    const QByteArray file = QByteArray("\x10\x02", 2) + "RESET\r\n" + QByteArray("\x10\x03", 2);
    const qsizetype afterNotice = file.indexOf("RESET") + 5;
    const struct {
        const char* Name;
        std::vector<QByteArray> Before, After;
        std::vector<QByteArray> Frames;
        int Resets;
    } cases[] = {
        {"a read ending on the notice, then the rest of the frame",
         {file.left(afterNotice), file.mid(afterNotice)},
         {},
         {QByteArray("RESET\r\n")},
         0},
        {"the notice as the last data before the frame's end",
         {QByteArray("\x10\x02RESET", 7), QByteArray("\x10\x03", 2)},
         {},
         {QByteArray("RESET")},
         0},
        // The tail the head never finished is noise afterwards, not part of the next frame.
        {"the head stops after the notice in mid-frame",
         {ping.left(5), QByteArray("RESET")},
         {ping.mid(5) + ping},
         {pingBody},
         1},
    };
    SerialLink& link = this->Serial.Link();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QSignalSpy frames(&link, &SerialLink::FrameReceived);
        QSignalSpy resets(&link, &SerialLink::ResetDetected);
        for (const QByteArray& read : c.Before)
            this->Serial.HeadSends(read);
        this->Serial.StayQuiet();
        for (const QByteArray& read : c.After)
            this->Serial.HeadSends(read);
        std::vector<QByteArray> received;
        for (const QList<QVariant>& arguments : frames)
            received.push_back(arguments.at(0).toByteArray());
        EXPECT_EQ(received, c.Frames);
        EXPECT_EQ(resets.size(), c.Resets);
    }
}

TYPED_TEST(SerialLinkContract, TriggerHandlesLiveUntilRemovedOrClosed) {
    SerialLink& link = this->Serial.Link();
    QSignalSpy fired(&link, &SerialLink::TimerTriggerFired);
    const int first = link.AddTimerTrigger();
    const int second = link.AddTimerTrigger();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    link.SetTimerTrigger(second, 1);
    this->Serial.Expire(second);
    ASSERT_EQ(fired.size(), 1);
    EXPECT_EQ(fired.at(0).at(0).toInt(), second);
    link.RemoveTimerTrigger(first);
    EXPECT_THROW(link.SetTimerTrigger(first, 1), Exception);
    EXPECT_EQ(link.AddTimerTrigger(), first);
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.AddTimerTrigger(), 0);
    EXPECT_THROW(link.Write(QByteArray("x")), Exception);
    link.Open(ContractPort);
    EXPECT_EQ(link.AddTimerTrigger(), 1);
}

TEST(MockSerialLinkFaults, OpenAndWriteFailuresRaiseTheInjectedText) {
    testsupport::MockSerialLink link;
    link.FailNextOpen(QStringLiteral("Permission denied"));
    EXPECT_THROW(link.Open(3), Exception);
    EXPECT_FALSE(link.IsOpen());
    link.Open(3);
    link.Write(QByteArray("one"));
    link.SetWriteFailure(QStringLiteral("Input/output error"));
    EXPECT_THROW(link.Write(QByteArray("two")), Exception);
    EXPECT_EQ(link.Written(), QList<QByteArray>{QByteArray("one")});
    link.SetTriggerCapacity(0);
    EXPECT_EQ(link.AddTimerTrigger(), 0);
}

// The same for the TCP link: the real transport against a loopback server, and the mock.
class TcpDriver {
public:
    virtual ~TcpDriver() = default;
    virtual TcpLink& Link() = 0;
    // Activates and lets the adapter accept.
    virtual void Connect() = 0;
    virtual void AdapterSends(const QByteArray& bytes) = 0;
    virtual void AdapterCloses() = 0;
    // Activates toward an address where nothing listens.
    virtual void ConnectNowhere() = 0;
};

class RealTcp : public TcpDriver {
public:
    TcpLink& Link() override { return FTcp; }
    void Connect() override {
        ASSERT_TRUE(FAdapter.listen(QHostAddress::LocalHost));
        FTcp.SetHost(QStringLiteral("127.0.0.1"));
        FTcp.SetPort(FAdapter.serverPort());
        FTcp.Activate();
        ASSERT_TRUE(WaitUntil([&] { return FTcp.IsOpen() && FAdapter.hasPendingConnections(); }));
        FPeer = FAdapter.nextPendingConnection();
    }
    void AdapterSends(const QByteArray& bytes) override {
        QSignalSpy received(&FTcp, &TcpLink::DataReceived);
        FPeer->write(bytes);
        ASSERT_TRUE(WaitUntil([&] { return !received.isEmpty(); }));
    }
    void AdapterCloses() override {
        QSignalSpy gone(&FTcp, &TcpLink::Disconnected);
        FPeer->close();
        ASSERT_TRUE(WaitUntil([&] { return !gone.isEmpty(); }));
    }
    void ConnectNowhere() override {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        FTcp.SetHost(QStringLiteral("127.0.0.1"));
        FTcp.SetPort(port);
        QSignalSpy errors(&FTcp, &TcpLink::ErrorOccurred);
        FTcp.Activate();
        ASSERT_TRUE(WaitUntil([&] { return !errors.isEmpty(); }));
    }

private:
    QTcpServer FAdapter;
    transport::TcpTransport FTcp;
    QTcpSocket* FPeer = nullptr;
};

class MockTcp : public TcpDriver {
public:
    TcpLink& Link() override { return FTcp; }
    void Connect() override {
        FTcp.Activate();
        FTcp.AcceptConnection();
    }
    void AdapterSends(const QByteArray& bytes) override { FTcp.FeedReceived(bytes); }
    void AdapterCloses() override { FTcp.DropConnection(); }
    void ConnectNowhere() override {
        FTcp.Activate();
        FTcp.RefuseConnection(ECONNREFUSED, QStringLiteral("Connection refused"));
    }

private:
    testsupport::MockTcpLink FTcp;
};

template <typename Driver>
class TcpLinkContract : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&Tcp.Link(), &TcpLink::ErrorOccurred, [this](TcpError& error) {
            Errors.push_back(error.ErrorCode);
            error.ErrorCode = 0;
        });
    }
    Driver Tcp;
    std::vector<int> Errors;
};

using TcpDrivers = ::testing::Types<RealTcp, MockTcp>;
TYPED_TEST_SUITE(TcpLinkContract, TcpDrivers);

TYPED_TEST(TcpLinkContract, ConnectsCarriesBytesAndEndsWithoutAnError) {
    TcpLink& link = this->Tcp.Link();
    QSignalSpy connects(&link, &TcpLink::Connected);
    QSignalSpy received(&link, &TcpLink::DataReceived);
    QSignalSpy disconnects(&link, &TcpLink::Disconnected);
    this->Tcp.Connect();
    EXPECT_EQ(connects.size(), 1);
    EXPECT_TRUE(link.IsOpen());
    link.Write(QByteArray("\x10\x02\x01\x10\x03", 5));
    this->Tcp.AdapterSends(QByteArray("RESET"));
    ASSERT_FALSE(received.isEmpty());
    EXPECT_EQ(received.at(0).at(0).toByteArray(), QByteArray("RESET"));
    this->Tcp.AdapterCloses();
    EXPECT_EQ(disconnects.size(), 1);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(this->Errors.empty());
    EXPECT_THROW(link.Write(QByteArray("x")), Exception);
}

TYPED_TEST(TcpLinkContract, DeactivateReportsTheDisconnectAtOnce) {
    TcpLink& link = this->Tcp.Link();
    QSignalSpy disconnects(&link, &TcpLink::Disconnected);
    this->Tcp.Connect();
    link.Deactivate();
    EXPECT_EQ(disconnects.size(), 1);
    EXPECT_FALSE(link.IsOpen());
    link.Deactivate();
    EXPECT_EQ(disconnects.size(), 1);
}

TYPED_TEST(TcpLinkContract, RefusedConnectionIsAnErrorAndNoDisconnect) {
    TcpLink& link = this->Tcp.Link();
    QSignalSpy disconnects(&link, &TcpLink::Disconnected);
    this->Tcp.ConnectNowhere();
    EXPECT_EQ(this->Errors, std::vector<int>{ECONNREFUSED});
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(disconnects.isEmpty());
}

}  // namespace
