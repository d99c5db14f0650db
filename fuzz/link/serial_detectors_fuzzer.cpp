// Arbitrary bytes, cut into arbitrary reads, through the serial line's frame and reset
// detectors. Beyond not crashing: the events never depend on the cutting, whether a notice is
// pending depends only on the bytes so far, a quiet line after a read yields the same events
// whether the bytes came in reads or one by one, no buffer outgrows its bound, and no
// delivered body holds an unstuffed delimiter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzOptions.h"
#include "link/PacketDetector.h"

using transport::DetectorEvent;
using transport::PacketDetector;

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

void CheckBody(const QByteArray& body) {
    Require(body.size() <= PacketDetector::MaxBodySize);
    qsizetype run = 0;
    for (const char byte : body) {
        if (run % 2 == 1)
            Require(byte != 0x02 && byte != 0x03);
        run = byte == 0x10 ? run + 1 : 0;
    }
}

// Frames open and close in turn; a notice is only ever reported between frames.
void CheckOrder(const std::vector<DetectorEvent>& events, bool inFrameAtEnd) {
    bool open = false;
    for (const DetectorEvent& event : events) {
        switch (event.kind) {
        case DetectorEvent::FrameStarted:
            Require(!open);
            open = true;
            break;
        case DetectorEvent::FrameDelivered:
            Require(open);
            CheckBody(event.Body);
            open = false;
            break;
        case DetectorEvent::FrameDropped:
            Require(open);
            open = false;
            break;
        case DetectorEvent::ResetNotice:
            Require(!open);
            break;
        }
    }
    Require(open == inFrameAtEnd);
}

}  // namespace

// Every input is fed five ways, two of them byte by byte, so the work grows with its length;
// 512 bytes hold many frames, notices and cuts (about 10,000 inputs a second, against 6,200 at
// libFuzzer's 4,096). Neither length reaches the frame bound of 64 KB; the detector's tests
// cover a frame that outgrows it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzoptions::DefaultMaxLength(argc, argv, 512);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte seeds the read sizes, the rest is the line.
    uint32_t seed = data[0] | 1u;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    PacketDetector whole;
    std::vector<DetectorEvent> expected;
    whole.Feed(stream, expected);

    // Byte by byte, with whether a notice is pending after each prefix.
    PacketDetector single;
    std::vector<DetectorEvent> singleEvents;
    std::vector<bool> pendingAfter(size_t(stream.size()) + 1, false);
    for (qsizetype at = 0; at < stream.size(); ++at) {
        single.Feed(stream.sliced(at, 1), singleEvents);
        pendingAfter[size_t(at) + 1] = single.NoticePending();
        Require(!single.NoticePending() || single.InFrame());
    }
    Require(singleEvents == expected);

    // In reads; a second detector gets the same reads and after some of them a quiet line,
    // and a third the quiet lines at the same places but the bytes one by one.
    PacketDetector chunked;
    std::vector<DetectorEvent> events;
    PacketDetector quieted;
    std::vector<DetectorEvent> quietedEvents;
    PacketDetector quietedSingle;
    std::vector<DetectorEvent> quietedSingleEvents;
    for (qsizetype from = 0; from < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype length = qMin<qsizetype>(1 + (seed >> 16) % 64, stream.size() - from);
        const QByteArrayView read = stream.sliced(from, length);
        chunked.Feed(read, events);
        Require(chunked.BufferedBytes() <= PacketDetector::MaxBodySize);
        from += length;
        Require(chunked.NoticePending() == pendingAfter[size_t(from)]);

        quieted.Feed(read, quietedEvents);
        for (const char byte : read)
            quietedSingle.Feed(QByteArrayView(&byte, 1), quietedSingleEvents);
        Require(quieted.NoticePending() == quietedSingle.NoticePending());
        if ((seed >> 8) & 1) {
            const bool pending = quieted.NoticePending();
            const size_t before = quietedEvents.size();
            quieted.ConfirmNotice(quietedEvents);
            quietedSingle.ConfirmNotice(quietedSingleEvents);
            Require(quietedEvents.size() == before + (pending ? 2 : 0));
            Require(!quieted.NoticePending() && (!pending || !quieted.InFrame()));
        }
    }
    Require(events == expected);
    Require(chunked.InFrame() == whole.InFrame());
    Require(chunked.NoticePending() == whole.NoticePending());
    Require(quietedEvents == quietedSingleEvents);
    Require(quieted.InFrame() == quietedSingle.InFrame());

    CheckOrder(events, chunked.InFrame());
    CheckOrder(quietedEvents, quieted.InFrame());
    return 0;
}
