// Arbitrary bytes, cut into arbitrary reads, through the serial line's frame and reset
// detectors. Beyond not crashing: the events never depend on the cutting, no buffer outgrows
// its bound, and no delivered body holds an unstuffed delimiter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte seeds the read sizes, the rest is the line.
    uint32_t seed = data[0] | 1u;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    PacketDetector whole;
    std::vector<DetectorEvent> expected;
    whole.Feed(stream, expected);

    PacketDetector chunked;
    std::vector<DetectorEvent> events;
    for (qsizetype from = 0; from < stream.size();) {
        seed = seed * 1103515245u + 12345u;
        const qsizetype length = qMin<qsizetype>(1 + (seed >> 16) % 64, stream.size() - from);
        chunked.Feed(stream.sliced(from, length), events);
        Require(chunked.BufferedBytes() <= PacketDetector::MaxBodySize);
        from += length;
    }
    Require(events == expected);
    Require(chunked.InFrame() == whole.InFrame());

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
    Require(open == chunked.InFrame());
    return 0;
}
