// The serial line's frame and reset detectors over raw byte streams: what each stream yields,
// what a quiet line after it adds, and that the result never depends on how the stream is cut
// into reads.
#include "link/PacketDetector.h"

#include <initializer_list>
#include <string>

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "tests/support/Bytes.h"

using testsupport::Bytes;
using transport::DetectorEvent;
using transport::PacketDetector;

namespace {

QByteArray Text(const char* text) {
    return QByteArray(text);
}

// What a stream delivers, as a compact list the cases can spell out, and whether it leaves a
// notice inside a frame waiting for the line to go quiet.
struct Outcome {
    std::vector<QByteArray> Frames;
    int Resets = 0;
    int Dropped = 0;
    bool Pending = false;
    bool operator==(const Outcome&) const = default;
};

Outcome Summarise(const std::vector<DetectorEvent>& events, bool pending = false) {
    Outcome outcome;
    for (const DetectorEvent& event : events) {
        if (event.kind == DetectorEvent::FrameDelivered)
            outcome.Frames.push_back(event.Body);
        else if (event.kind == DetectorEvent::ResetNotice)
            ++outcome.Resets;
        else if (event.kind == DetectorEvent::FrameDropped)
            ++outcome.Dropped;
    }
    outcome.Pending = pending;
    return outcome;
}

// The events of a stream fed in reads cut at `cuts`, and the detector's state after the last.
struct Fed {
    std::vector<DetectorEvent> Events;
    bool Pending = false;
    bool InFrame = false;
    bool operator==(const Fed&) const = default;
};

Fed FeedInChunks(const QByteArray& stream, const std::vector<qsizetype>& cuts) {
    PacketDetector detector;
    Fed fed;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        detector.Feed(QByteArrayView(stream).sliced(from, cut - from), fed.Events);
        from = cut;
    }
    detector.Feed(QByteArrayView(stream).sliced(from), fed.Events);
    fed.Pending = detector.NoticePending();
    fed.InFrame = detector.InFrame();
    return fed;
}

void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << "{frames:";
    for (const QByteArray& frame : outcome.Frames)
        *os << " [" << frame.toHex(' ').toStdString() << "]";
    *os << ", resets: " << outcome.Resets << ", dropped: " << outcome.Dropped
        << ", pending: " << outcome.Pending << "}";
}

struct StreamCase {
    const char* Name;
    QByteArray Stream;
    Outcome Expected;
};

const QByteArray PingFrame = Bytes({0x10, 0x02, 0x01, 0x00, 0x77, 0xD7, 0x64, 0x10, 0x03});
const QByteArray PingBody = Bytes({0x01, 0x00, 0x77, 0xD7, 0x64});

std::vector<StreamCase> StreamCases() {
    return {
        {"one frame", PingFrame, {{PingBody}}},
        {"empty body", Bytes({0x10, 0x02, 0x10, 0x03}), {{QByteArray()}}},
        {"two frames back to back",
         PingFrame + Bytes({0x10, 0x02, 0xAA, 0x10, 0x03}),
         {{PingBody, Bytes({0xAA})}}},
        // Data 0x10 0x03 is sent stuffed as 0x10 0x10 0x03 and must not end the frame.
        {"stuffed DLE before 0x03 stays in the body",
         Bytes({0x10, 0x02, 0xAA, 0x10, 0x10, 0x03, 0xBB, 0x10, 0x03}),
         {{Bytes({0xAA, 0x10, 0x10, 0x03, 0xBB})}}},
        // Data ending in 0x10 is stuffed to 0x10 0x10; the third DLE then belongs to the end.
        {"odd DLE run before ETX ends the frame",
         Bytes({0x10, 0x02, 0xAA, 0x10, 0x10, 0x10, 0x03}),
         {{Bytes({0xAA, 0x10, 0x10})}}},
        {"stuffed DLE before 0x02 is data, not a new start",
         Bytes({0x10, 0x02, 0x10, 0x10, 0x02, 0x10, 0x03}),
         {{Bytes({0x10, 0x10, 0x02})}}},
        {"noise between frames is skipped",
         PingFrame + Text("noise\x03\x02") + Bytes({0x10, 0x03, 0x10}) + PingFrame,
         {{PingBody, PingBody}}},
        {"a stray DLE right before a start does not hide the frame",
         Bytes({0x10, 0x10, 0x10}) + PingFrame,
         {{PingBody}}},
        {"a false start in garbage gives way to the real frame",
         Bytes({0x10, 0x02, 0x55, 0x66}) + PingFrame,
         {{PingBody}, 0, 1}},
        {"the restart notice between frames",
         PingFrame + Text("RESET") + PingFrame,
         {{PingBody, PingBody}, 1}},
        {"the notice with a short gap",
         Text("RES") + QByteArray(PacketDetector::MaxResetGap, 'x') + Text("ET"),
         {{}, 1}},
        {"no notice when the gap is too long",
         Text("RES") + QByteArray(PacketDetector::MaxResetGap + 1, 'x') + Text("ET"),
         {}},
        {"start and end of the notice never share a byte", Text("RET") + Text("REST"), {}},
        {"a later start replaces an earlier one", Text("RES") + QByteArray(40, 'x') + Text("RESET"), {{}, 1}},
        {"RES at the end of one frame and ET in the next is no notice",
         Bytes({0x10, 0x02}) + Text("RES") + Bytes({0x10, 0x03, 0x10, 0x02}) + Text("ET") +
             Bytes({0x10, 0x03}),
         {{Text("RES"), Text("ET")}}},
        // Inside a frame the notice's bytes may be reply data: a text file from the head store
        // or binary readings. They are the notice only when the line goes quiet after them.
        {"the notice inside a frame that goes on is data",
         Bytes({0x10, 0x02, 0xAA}) + Text("RESET") + Bytes({0xBB, 0x10, 0x03}),
         {{Bytes({0xAA}) + Text("RESET") + Bytes({0xBB})}}},
        {"the notice right before a frame's end is data",
         Bytes({0x10, 0x02}) + Text("RESET") + Bytes({0x10, 0x03}),
         {{Text("RESET")}}},
        {"a notice with a gap inside a frame that goes on is data",
         Bytes({0x10, 0x02}) + Text("RES") + QByteArray(PacketDetector::MaxResetGap, 'x') + Text("ET!") +
             Bytes({0x10, 0x03}),
         {{Text("RES") + QByteArray(PacketDetector::MaxResetGap, 'x') + Text("ET!")}}},
        {"a file holding the notice twice comes whole",
         Bytes({0x10, 0x02}) + Text("RESET\r\nRESET\r\n") + Bytes({0x10, 0x03}) + PingFrame,
         {{Text("RESET\r\nRESET\r\n"), PingBody}}},
        {"the notice ending a stream in the middle of a frame waits for the quiet",
         Bytes({0x10, 0x02, 0x01, 0x02}) + Text("RESET"),
         {{}, 0, 0, true}},
        {"one more byte after the notice cancels the wait",
         Bytes({0x10, 0x02, 0x01, 0x02}) + Text("RESET") + Bytes({0x00}),
         {}},
        // A head that restarted would not start a new frame at once; if one comes, its start
        // drops the unfinished one as for any new start.
        {"a new start right after a notice in mid-frame drops the frame, no notice",
         Bytes({0x10, 0x02, 0x01, 0x02}) + Text("RESET") + PingFrame,
         {{PingBody}, 0, 1}},
    };
}

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.Name;
}

class DetectorStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DetectorStreams, StreamYieldsTheExpectedEvents) {
    const StreamCase& c = GetParam();
    const Fed fed = FeedInChunks(c.Stream, {});
    EXPECT_EQ(Summarise(fed.Events, fed.Pending), c.Expected);
}

// The transport confirms a notice the line stays quiet after: only a pending one is reported,
// with the frame it ended dropped, and the line reads the next frame whole afterwards.
TEST_P(DetectorStreams, AQuietLineConfirmsOnlyAPendingNotice) {
    const StreamCase& c = GetParam();
    PacketDetector detector;
    std::vector<DetectorEvent> events;
    detector.Feed(c.Stream, events);
    std::vector<DetectorEvent> quiet;
    detector.ConfirmNotice(quiet);
    if (c.Expected.Pending) {
        EXPECT_EQ(quiet, (std::vector<DetectorEvent>{{DetectorEvent::FrameDropped, {}},
                                                     {DetectorEvent::ResetNotice, {}}}));
    } else {
        EXPECT_TRUE(quiet.empty());
    }
    EXPECT_FALSE(detector.NoticePending());
    if (c.Expected.Pending) {
        EXPECT_FALSE(detector.InFrame());
    }
    // A second quiet interval adds nothing.
    detector.ConfirmNotice(quiet);
    EXPECT_EQ(quiet.size(), c.Expected.Pending ? 2u : 0u);
    events.clear();
    detector.Feed(PingFrame, events);
    EXPECT_EQ(Summarise(events).Frames, std::vector<QByteArray>{PingBody});
}

// Every two-way cut and the byte-by-byte feed give exactly the events of the whole stream.
TEST_P(DetectorStreams, ChunkingNeverChangesTheEvents) {
    const QByteArray& stream = GetParam().Stream;
    const Fed whole = FeedInChunks(stream, {});
    for (qsizetype cut = 0; cut <= stream.size(); ++cut)
        ASSERT_EQ(FeedInChunks(stream, {cut}), whole) << "cut at " << cut;
    std::vector<qsizetype> everyByte;
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        everyByte.push_back(cut);
    EXPECT_EQ(FeedInChunks(stream, everyByte), whole);
}

INSTANTIATE_TEST_SUITE_P(Streams, DetectorStreams, ::testing::ValuesIn(StreamCases()), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.Name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

TEST(DetectorLimits, EndlessGarbageAfterAStartIsDroppedAndTheNextFrameSurvives) {
    PacketDetector detector;
    std::vector<DetectorEvent> events;
    detector.Feed(Bytes({0x10, 0x02}), events);
    const QByteArray garbage(4096, char(0x55));
    for (qsizetype fed = 0; fed < 3 * PacketDetector::MaxBodySize; fed += garbage.size()) {
        detector.Feed(garbage, events);
        ASSERT_LE(detector.BufferedBytes(), PacketDetector::MaxBodySize);
    }
    detector.Feed(PingFrame, events);
    EXPECT_EQ(Summarise(events), (Outcome{{PingBody}, 0, 1}));
    EXPECT_EQ(detector.BufferedBytes(), 0);
}

TEST(DetectorLimits, ABodyOfExactlyTheLimitIsDeliveredAndOneByteMoreIsDropped) {
    const QByteArray atLimit(PacketDetector::MaxBodySize, char(0x55));
    for (const qsizetype extra : {0, 1}) {
        PacketDetector detector;
        std::vector<DetectorEvent> events;
        detector.Feed(Bytes({0x10, 0x02}) + atLimit + QByteArray(extra, char(0x55)) + Bytes({0x10, 0x03}),
                      events);
        if (extra == 0)
            EXPECT_EQ(Summarise(events), (Outcome{{atLimit}}));
        else
            EXPECT_EQ(Summarise(events), (Outcome{{}, 0, 1}));
    }
}

TEST(DetectorLimits, RandomNoiseNeverBuildsUpAndNeverHidesTheFollowingFrame) {
    QRandomGenerator random(20240611);
    PacketDetector detector;
    for (int round = 0; round < 200; ++round) {
        QByteArray noise(int(random.bounded(1, 2000)), Qt::Uninitialized);
        for (char& byte : noise)
            byte = char(random.bounded(256));
        std::vector<DetectorEvent> events;
        detector.Feed(noise, events);
        ASSERT_LE(detector.BufferedBytes(), PacketDetector::MaxBodySize);
        events.clear();
        detector.Feed(PingFrame, events);
        // Noise may leave a frame open; the real start then drops it. Only noise that ends in
        // the middle of a DLE run can make the start read as stuffed data: the frame codec
        // cannot tell those apart either.
        if (noise.endsWith(char(0x10)))
            continue;
        ASSERT_EQ(Summarise(events).Frames, std::vector<QByteArray>{PingBody}) << "round " << round;
    }
}

TEST(DetectorLimits, AbandonedFrameDeliversNothingAndTheNextStartsClean) {
    PacketDetector detector;
    std::vector<DetectorEvent> events;
    detector.Feed(Bytes({0x10, 0x02, 0xAA, 0xBB}), events);
    ASSERT_TRUE(detector.InFrame());
    detector.AbandonFrame();
    EXPECT_FALSE(detector.InFrame());
    detector.Feed(Bytes({0xCC, 0x10, 0x03}) + PingFrame, events);
    EXPECT_EQ(Summarise(events), (Outcome{{PingBody}}));
}

// A head that restarted in mid-frame and then sends its notice again between frames: the
// first is confirmed by the quiet, the second reported at once, and the tail of the old frame
// never joins a later one.
TEST(DetectorLimits, AConfirmedNoticeEndsItsFrameForGood) {
    PacketDetector detector;
    std::vector<DetectorEvent> events;
    detector.Feed(PingFrame.left(5) + Text("RESET"), events);
    ASSERT_TRUE(detector.NoticePending());
    detector.ConfirmNotice(events);
    detector.Feed(PingFrame.mid(5) + Text("RESET") + PingFrame, events);
    EXPECT_EQ(Summarise(events), (Outcome{{PingBody}, 2, 1}));
}

TEST(DetectorLimits, AFrameTimeOutForgetsAPendingNotice) {
    PacketDetector detector;
    std::vector<DetectorEvent> events;
    detector.Feed(PingFrame.left(5) + Text("RESET"), events);
    ASSERT_TRUE(detector.NoticePending());
    detector.AbandonFrame();
    EXPECT_FALSE(detector.NoticePending());
    detector.ConfirmNotice(events);
    EXPECT_EQ(Summarise(events), Outcome{});
}

}  // namespace
