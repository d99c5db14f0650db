// The stream splitter: frame bodies cut out of a byte stream however it is chunked.
#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include "link/hdlc.h"
#include "tests/support/Bytes.h"

using testsupport::Bytes;

namespace {

// Strips the two-byte DLE STX and DLE ETX from an encoded frame and keeps the body still stuffed,
// CRC included, which is the form Feed returns. For example, the ping frame 10 02 01 00 77 D7 64
// 10 03 gives 01 00 77 D7 64.
QByteArray BodyOf(const QByteArray& frame) {
    return frame.mid(2, frame.size() - 4);
}

// Each cut is an absolute offset into the stream and must not be less than the one before it. Each
// chunk runs from the previous cut to this one, and the tail after the last cut is fed too. A cut
// at 0, or two equal cuts, feeds an empty chunk, which must yield nothing.
QList<QByteArray> FeedInChunks(hdlc::FrameSplitter& splitter, const QByteArray& stream,
                               const QList<qsizetype>& cuts) {
    QList<QByteArray> out;
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        // sliced needs cut >= from; the callers only pass cuts in ascending order up to
        // stream.size(), so the length is never negative.
        out += splitter.Feed(QByteArrayView(stream).sliced(from, cut - from));
        from = cut;
    }
    out += splitter.Feed(QByteArrayView(stream).sliced(from));
    return out;
}

// Frames chosen for the stuffing cases: DLE ETX inside the payload, a CRC ending in DLE
// right before the closing DLE ETX, a run of DLEs, the header form.
const QByteArray kFrames[] = {
    hdlc::EncodeFrame(Bytes({0x01, 0x00, 0x77})),
    hdlc::EncodeFrame(Bytes({0x01, 0x00, 0x10, 0x03})),
    hdlc::EncodeFrame(Bytes({0x01, 0x00, 0x70})),
    hdlc::EncodeFrame(Bytes({0x10, 0x10, 0x10})),
    hdlc::EncodeFrame(Bytes({0xFF, 0x00, 0x77, 0x06, 0x2A})),
};

// Bytes a line or an adapter may emit between frames: stray DLEs, DLE DLE STX, a lone ETX,
// the head's restart notice.
const QByteArray kNoise[] = {
    QByteArray(),        Bytes({0x00, 0x10, 0x03, 0x03, 0x10}),
    QByteArray("RESET"), Bytes({0x10, 0x10, 0x55, 0x02}),
    Bytes({0x10}),
};

// Noise kNoise[i % 5] is placed before frame i, so frame 0 has nothing in front of it and each
// other frame follows a different kind of noise.
QByteArray NoisyStream() {
    QByteArray stream;
    for (std::size_t i = 0; i < std::size(kFrames); ++i) {
        stream += kNoise[i % std::size(kNoise)] + kFrames[i];
    }
    // DLE DLE STX 01 reopens a frame, and the whole-stream test expects the splitter to end inside
    // it holding just the 0x01.
    return stream + Bytes({0x10, 0x10, 0x02, 0x01});  // ends inside a new frame
}

QList<QByteArray> ExpectedBodies() {
    QList<QByteArray> bodies;
    for (const QByteArray& frame : kFrames) {
        bodies.append(BodyOf(frame));
    }
    return bodies;
}

}  // namespace

// Noise alone never yields a body or counts as a dropped frame; the unfinished trailing frame
// stays buffered instead of being dropped.
TEST(FrameSplitter, WholeStreamWithNoiseGivesEveryBodyInOrder) {
    hdlc::FrameSplitter splitter;
    EXPECT_EQ(splitter.Feed(NoisyStream()), ExpectedBodies());
    EXPECT_TRUE(splitter.InFrame());
    EXPECT_EQ(splitter.BufferedBytes(), 1);
    EXPECT_EQ(splitter.DroppedFrames(), 0u);
}

TEST(FrameSplitter, AnySplitOfTheStreamGivesTheSameBodies) {
    const QByteArray stream = NoisyStream();
    // Tries every single cut, both ends included, so each frame delimiter and each stuffed pair is
    // split at least once.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        hdlc::FrameSplitter splitter;
        ASSERT_EQ(FeedInChunks(splitter, stream, {cut}), ExpectedBodies()) << "cut at " << cut;
    }
    // Steps of 3 and 2 keep the pair count bounded while still covering two cuts close together. b
    // starts at a, so an empty middle chunk is fed as well.
    for (qsizetype a = 0; a <= stream.size(); a += 3) {
        for (qsizetype b = a; b <= stream.size(); b += 2) {
            hdlc::FrameSplitter splitter;
            ASSERT_EQ(FeedInChunks(splitter, stream, {a, b}), ExpectedBodies())
                << "cuts at " << a << ", " << b;
        }
    }
    hdlc::FrameSplitter bytewise;
    QList<qsizetype> everyByte;
    // A cut after every byte makes each Feed see exactly one byte, so all state must carry over
    // between calls.
    for (qsizetype i = 1; i < stream.size(); ++i) {
        everyByte.append(i);
    }
    EXPECT_EQ(FeedInChunks(bytewise, stream, everyByte), ExpectedBodies());
}

// bodies[2] is the 01 00 70 frame, whose stuffed CRC ends 10 10 right before DLE ETX. It only
// validates if the splitter did not end the frame early or unstuff the body itself.
TEST(FrameSplitter, BodiesDecodeToTheirPayloads) {
    hdlc::FrameSplitter splitter;
    const QList<QByteArray> bodies = splitter.Feed(NoisyStream());
    ASSERT_EQ(bodies.size(), 5);
    ProcessedPacket p;
    p.Data = bodies[2];
    hdlc::DecodeFrame(p);
    EXPECT_EQ(p.Valid, validate_pass);
    EXPECT_EQ(p.StrippedData, Bytes({0x01, 0x00, 0x70}));
}

// Each case starts from a fresh splitter; dropped counts only frames that were opened and then
// abandoned.
TEST(FrameSplitter, Resynchronisation) {
    struct Case {
        const char* name;
        QByteArray stream;
        QList<QByteArray> bodies;
        quint64 dropped;
    };
    const Case cases[] = {
        {"a new DLE STX abandons the partial frame",
         Bytes({0x10, 0x02, 0x01, 0x02}) + kFrames[0],
         {BodyOf(kFrames[0])},
         1},
        {"a lone DLE inside a frame stays in the body",
         Bytes({0x10, 0x02, 0x01, 0x10, 0x55, 0x10, 0x03}),
         {Bytes({0x01, 0x10, 0x55})},
         0},
        {"an empty frame", Bytes({0x10, 0x02, 0x10, 0x03}), {QByteArray()}, 0},
        {"DLE ETX outside a frame is noise",
         Bytes({0x10, 0x03, 0x10, 0x03}) + kFrames[1],
         {BodyOf(kFrames[1])},
         0},
        {"STX without DLE starts nothing", Bytes({0x02, 0x01, 0x10, 0x03}), {}, 0},
    };
    for (const Case& c : cases) {
        hdlc::FrameSplitter splitter;
        EXPECT_EQ(splitter.Feed(c.stream), c.bodies) << c.name;
        EXPECT_EQ(splitter.DroppedFrames(), c.dropped) << c.name;
    }
}

// With a limit of 16, each 1002-byte chunk opens a frame that outgrows the limit and is dropped.
// That gives one drop per chunk and caps the buffer. A normal frame still comes through
// afterwards.
TEST(FrameSplitter, AFrameThatNeverEndsIsDroppedAtTheLimit) {
    hdlc::FrameSplitter splitter(16);
    QByteArray garbage = Bytes({0x10, 0x02});
    garbage += QByteArray(1000, '\x55');
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(splitter.Feed(garbage).isEmpty());
        EXPECT_LE(splitter.BufferedBytes(), 16);
    }
    EXPECT_EQ(splitter.DroppedFrames(), 10u);
    EXPECT_EQ(splitter.Feed(kFrames[0]), QList<QByteArray>{BodyOf(kFrames[0])});

    // A body of exactly the limit still passes, with its stuffing counted.
    hdlc::FrameSplitter exact(7);
    // The body 01 00 10 10 03 90 B8 is 7 bytes, so the limit is measured on the stuffed body and
    // not on the 6 unstuffed bytes.
    EXPECT_EQ(exact.Feed(kFrames[1]), QList<QByteArray>{BodyOf(kFrames[1])});
    EXPECT_EQ(BodyOf(kFrames[1]).size(), 7);
    hdlc::FrameSplitter tight(6);
    EXPECT_TRUE(tight.Feed(kFrames[1]).isEmpty());
    EXPECT_EQ(tight.DroppedFrames(), 1u);
}

TEST(FrameSplitter, ResetForgetsThePartialFrame) {
    hdlc::FrameSplitter splitter;
    // The first five bytes, 10 02 01 00 77, leave a frame open.
    splitter.Feed(kFrames[0].left(5));
    ASSERT_TRUE(splitter.InFrame());
    splitter.Reset();
    EXPECT_FALSE(splitter.InFrame());
    EXPECT_EQ(splitter.BufferedBytes(), 0);
    // The rest of the cut frame is noise now; the next whole frame comes through.
    EXPECT_EQ(splitter.Feed(kFrames[0].mid(5) + kFrames[3]), QList<QByteArray>{BodyOf(kFrames[3])});
}
