// A byte stream from a serial line or TCP adapter: the splitter must give the same frames
// however the stream is cut into pieces, keep its buffer within the limit, and find every
// frame the encoder makes even after arbitrary noise.
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzOptions.h"
#include "link/hdlc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    // The first byte chooses the piece size, the rest is the stream.
    const qsizetype piece = data[0] % 16 + 1;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    constexpr qsizetype limit = 64;

    hdlc::FrameSplitter whole(limit);
    const QList<QByteArray> expected = whole.Feed(stream);

    hdlc::FrameSplitter pieces(limit);
    QList<QByteArray> got;
    for (qsizetype from = 0; from < stream.size(); from += piece) {
        got += pieces.Feed(stream.sliced(from, std::min(piece, stream.size() - from)));
        if (pieces.BufferedBytes() > limit) {
            std::abort();
        }
    }
    if (got != expected || pieces.DroppedFrames() != whole.DroppedFrames()) {
        std::abort();
    }
    for (const QByteArray& body : expected) {
        if (body.size() > limit) {
            std::abort();
        }
        ProcessedPacket packet;
        packet.Data = body;
        hdlc::DecodeFrame(packet);
    }

    // After any noise a clean frame is found again by the second copy at the latest: a lone
    // DLE left by the noise pairs with the first copy's opening DLE, which no framing of
    // this kind can tell from a stuffed data byte.
    const QByteArray payload =
        QByteArray(reinterpret_cast<const char*>(data + 1), std::min<qsizetype>(size - 1, 20));
    const QByteArray frame = hdlc::EncodeFrame(payload);
    const QList<QByteArray> after = whole.Feed(frame + frame);
    if (after.isEmpty() || after.last() != frame.sliced(2, frame.size() - 4)) {
        std::abort();
    }
    return 0;
}
