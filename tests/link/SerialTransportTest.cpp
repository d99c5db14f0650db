// The serial transport against a real pseudo-terminal opened through the port-number map:
// bytes the "head" writes on the master side arrive as detector events, requests written by
// the transport come out on the master, timer triggers fire by handle.
#include "link/SerialTransport.h"

#include <fcntl.h>
#include <set>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "link/SerialPortMap.h"
#include "tests/link/PseudoTerminal.h"
#include "tests/support/Bytes.h"
#include "tests/support/EventLoop.h"

using testsupport::Bytes;
using testsupport::PseudoTerminal;
using testsupport::WaitUntil;
using transport::SerialPortMap;
using transport::SerialTransport;

namespace {

constexpr int TestPortNumber = 5;

class SerialTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Pty.SlavePath().isEmpty()) << "no pseudo-terminal";
        SerialPortMap::SetDevicePath(TestPortNumber, Pty.SlavePath());
        Serial.Open(TestPortNumber);
    }
    void TearDown() override { SerialPortMap::SetDevicePath(TestPortNumber, {}); }

    // Writes one read's worth on the line and waits until the transport has taken it in.
    void HeadSends(const QByteArray& bytes) {
        const quint64 expected = Serial.BytesReceived() + quint64(bytes.size());
        Pty.Send(bytes);
        ASSERT_TRUE(WaitUntil([&] { return Serial.BytesReceived() >= expected; }));
    }

    PseudoTerminal Pty;
    SerialTransport Serial;
    QSignalSpy Frames{&Serial, &SerialTransport::FrameReceived};
    QSignalSpy Resets{&Serial, &SerialTransport::ResetDetected};
    QSignalSpy Fired{&Serial, &SerialTransport::TimerTriggerFired};

    std::vector<QByteArray> ReceivedFrames() const {
        std::vector<QByteArray> frames;
        for (const QList<QVariant>& arguments : Frames)
            frames.push_back(arguments.at(0).toByteArray());
        return frames;
    }
};

TEST_F(SerialTransportTest, OpensTheMappedDeviceAt38400Baud) {
    EXPECT_TRUE(Serial.IsOpen());
    EXPECT_EQ(Serial.PortNumber(), TestPortNumber);
    EXPECT_EQ(Serial.Description(), Pty.SlavePath());
    // The master shares the terminal's settings with the slave the transport configured.
    termios settings{};
    ASSERT_EQ(tcgetattr(Pty.Master(), &settings), 0);
    EXPECT_EQ(cfgetispeed(&settings), speed_t(B38400));
    EXPECT_EQ(cfgetospeed(&settings), speed_t(B38400));
}

TEST_F(SerialTransportTest, WrittenBytesReachTheLineUnchanged) {
    const QByteArray request =
        Bytes({0x10, 0x02, 0x01, 0x00, 0x77, 0xD7, 0x64, 0x10, 0x03, 0x0A, 0x0D, 0x00, 0xFF});
    Serial.Write(request);
    EXPECT_TRUE(WaitUntil([&] { return Pty.Receive() == request; }))
        << Pty.Receive().toHex(' ').toStdString();
}

// Each entry of `Reads` is written once and taken in before the next, so the transport sees
// exactly these reads.
struct LineCase {
    const char* Name;
    std::vector<QByteArray> Reads;
    std::vector<QByteArray> Frames;
    int Resets;
};

TEST_F(SerialTransportTest, FramesAndTheRestartNoticeComeOutOfTheByteStream) {
    const QByteArray ping = Bytes({0x10, 0x02, 0x01, 0x00, 0x77, 0xD7, 0x64, 0x10, 0x03});
    const QByteArray pingBody = Bytes({0x01, 0x00, 0x77, 0xD7, 0x64});
    const LineCase cases[] = {
        {"a frame split across three reads", {ping.left(1), ping.mid(1, 4), ping.mid(5)}, {pingBody}, 0},
        {"the end delimiter split between reads", {ping.left(8), ping.mid(8)}, {pingBody}, 0},
        {"two frames in one read", {ping + ping}, {pingBody, pingBody}, 0},
        {"noise between frames", {ping + QByteArray("\x00\x10zz\x03", 5), ping}, {pingBody, pingBody}, 0},
        {"a stuffed DLE before 0x03 inside the body, split after the pair",
         {Bytes({0x10, 0x02, 0x42, 0x10, 0x10}), Bytes({0x03, 0x43, 0x10, 0x03})},
         {Bytes({0x42, 0x10, 0x10, 0x03, 0x43})},
         0},
        {"the restart notice split across reads", {QByteArray("RE"), QByteArray("SET")}, {}, 1},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Frames.clear();
        Resets.clear();
        for (const QByteArray& read : c.Reads)
            HeadSends(read);
        EXPECT_EQ(ReceivedFrames(), c.Frames);
        EXPECT_EQ(Resets.size(), c.Resets);
    }
}

// The engine's handler of one reply may send the next request and wait in the event loop for
// its answer (a user reset does); that answer must reach it there, after the first.
TEST_F(SerialTransportTest, AHandlerWaitingInTheEventLoopReceivesTheNextFrame) {
    const QByteArray first = Bytes({0x10, 0x02, 0x01, 0x10, 0x03});
    const QByteArray second = Bytes({0x10, 0x02, 0x02, 0x10, 0x03});
    bool sawSecondInside = false;
    QObject::connect(&Serial, &SerialTransport::FrameReceived, [&](const QByteArray& body) {
        if (body != Bytes({0x01}))
            return;
        Pty.Send(second);
        sawSecondInside = WaitUntil([&] { return Frames.size() == 2; });
    });
    Pty.Send(first);
    ASSERT_TRUE(WaitUntil([&] { return Frames.size() == 2; }));
    EXPECT_TRUE(sawSecondInside);
    EXPECT_EQ(ReceivedFrames(), (std::vector<QByteArray>{Bytes({0x01}), Bytes({0x02})}));
}

TEST_F(SerialTransportTest, AFrameThatNeverEndsTimesOutAndIsForgotten) {
    QSignalSpy timeouts(&Serial, &SerialTransport::FrameTimeout);
    Serial.SetFrameTimeoutTicks(2);
    HeadSends(Bytes({0x10, 0x02, 0xAA}));
    ASSERT_TRUE(WaitUntil([&] { return timeouts.size() == 1; }));
    // The rest of the abandoned frame is noise now; the next frame is whole.
    HeadSends(Bytes({0xBB, 0x10, 0x03, 0x10, 0x02, 0xCC, 0x10, 0x03}));
    EXPECT_EQ(ReceivedFrames(), std::vector<QByteArray>{Bytes({0xCC})});
    EXPECT_EQ(timeouts.size(), 1);
}

TEST_F(SerialTransportTest, ArmedTriggerFiresWithItsHandleAndARemovedOneNever) {
    const int fires = Serial.AddTimerTrigger();
    const int removed = Serial.AddTimerTrigger();
    const int later = Serial.AddTimerTrigger();
    ASSERT_NE(fires, 0);
    ASSERT_NE(removed, 0);
    ASSERT_NE(later, 0);
    EXPECT_NE(fires, removed);
    Serial.SetTimerTrigger(fires, 1);
    Serial.SetTimerTrigger(removed, 1);
    Serial.RemoveTimerTrigger(removed);
    Serial.SetTimerTrigger(later, 4);
    // `removed` was due long before `later`: by the time `later` fires it would have fired.
    ASSERT_TRUE(WaitUntil([&] { return Fired.size() == 2; }));
    EXPECT_EQ(Fired.at(0).at(0).toInt(), fires);
    EXPECT_EQ(Fired.at(1).at(0).toInt(), later);
    // A fired trigger stays allocated and can be armed again.
    Serial.SetTimerTrigger(fires, 0);
    ASSERT_TRUE(WaitUntil([&] { return Fired.size() == 3; }));
    EXPECT_EQ(Fired.at(2).at(0).toInt(), fires);
    EXPECT_THROW(Serial.SetTimerTrigger(removed, 1), Exception);
}

TEST_F(SerialTransportTest, HandlesRunOutUntilRemovedOrThePortCloses) {
    std::set<int> handles;
    for (int i = 0; i < SerialTransport::TimerTriggerCapacity; ++i)
        handles.insert(Serial.AddTimerTrigger());
    EXPECT_EQ(handles.size(), size_t(SerialTransport::TimerTriggerCapacity));
    EXPECT_FALSE(handles.contains(0));
    EXPECT_EQ(Serial.AddTimerTrigger(), 0);
    Serial.RemoveTimerTrigger(7);
    EXPECT_EQ(Serial.AddTimerTrigger(), 7);
    // Closing frees every trigger: the head link cycle reopens the port when it runs out.
    Serial.SetTimerTrigger(3, 1);
    Serial.Close();
    EXPECT_EQ(Serial.AddTimerTrigger(), 0);
    Serial.Open(TestPortNumber);
    const int fresh = Serial.AddTimerTrigger();
    EXPECT_EQ(fresh, 1);
    // Trigger 3 was due first; had it survived the close it would be reported before this one.
    Serial.SetTimerTrigger(fresh, 4);
    ASSERT_TRUE(WaitUntil([&] { return !Fired.isEmpty(); }));
    testsupport::ProcessEventsFor(std::chrono::milliseconds(20));
    ASSERT_EQ(Fired.size(), 1);
    EXPECT_EQ(Fired.at(0).at(0).toInt(), fresh);
}

TEST_F(SerialTransportTest, LosingTheLineIsALineErrorAndClosesThePort) {
    QSignalSpy errors(&Serial, &SerialTransport::LineError);
    Pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_FALSE(Serial.IsOpen());
    // A dead descriptor would report its failure on every pass of the event loop.
    testsupport::ProcessEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_THROW(Serial.Write(QByteArray("x")), Exception);
}

TEST(SerialTransportOpen, UnmappedNumbersAndMissingDevicesRaiseWithTheReason) {
    SerialTransport serial;
    try {
        serial.Open(999);
        FAIL() << "port 999 opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("No serial port has the number 999"));
    }
    SerialPortMap::SetDevicePath(TestPortNumber, QStringLiteral("/dev/sorell-no-such-port"));
    try {
        serial.Open(TestPortNumber);
        FAIL() << "a missing device opened";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("/dev/sorell-no-such-port: "))) << e.what();
    }
    SerialPortMap::SetDevicePath(TestPortNumber, {});
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_EQ(serial.AddTimerTrigger(), 0);
}

TEST(SerialTicks, SecondsBecomeTicksOfThe18Point2HzClock) {
    const struct { int Seconds, Ticks; } cases[] = {{0, 0}, {1, 18}, {5, 91}, {30, 546}, {450, 8192}};
    for (const auto& c : cases)
        EXPECT_EQ(transport::SecondsToTicks(c.Seconds), c.Ticks) << c.Seconds << " s";
    EXPECT_EQ(transport::TicksToMilliseconds(91), 4998);
    EXPECT_EQ(transport::TicksToMilliseconds(1), 55);
}

TEST(SerialPortNumbers, PinnedPathsWinAndCandidatesCountFromTwoInNaturalOrder) {
    QStringList names = {QStringLiteral("ttyUSB0"), QStringLiteral("ttyS10"), QStringLiteral("ttyS2"),
                         QStringLiteral("ttyACM0"), QStringLiteral("ttyS02x")};
    std::sort(names.begin(), names.end(), transport::NaturalLess);
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("ttyACM0"), QStringLiteral("ttyS2"), QStringLiteral("ttyS02x"),
                           QStringLiteral("ttyS10"), QStringLiteral("ttyUSB0")}));

    const SerialPortMap map({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")});
    EXPECT_EQ(map.DevicePath(1), QString());
    EXPECT_EQ(map.DevicePath(2), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(map.DevicePath(3), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(map.DevicePath(4), QString());
    EXPECT_EQ(map.DevicePath(0), QString());
    SerialPortMap::SetDevicePath(3, QStringLiteral("/dev/ttyACM7"));
    SerialPortMap::SetDevicePath(1, QStringLiteral("/dev/ttyACM1"));
    EXPECT_EQ(map.DevicePath(3), QStringLiteral("/dev/ttyACM7"));
    EXPECT_EQ(map.DevicePath(1), QStringLiteral("/dev/ttyACM1"));
    SerialPortMap::SetDevicePath(3, {});
    SerialPortMap::SetDevicePath(1, {});
    EXPECT_EQ(map.DevicePath(3), QStringLiteral("/dev/ttyUSB0"));
}

}  // namespace
