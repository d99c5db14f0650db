// Frame bodies from the head: decoding must never read outside the body, and whatever it
// accepts must be exactly what the encoder would have sent.
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzOptions.h"
#include "link/hdlc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    ProcessedPacket packet;
    packet.Data = body;
    hdlc::DecodeFrame(packet);

    const QByteArray unstuffed = hdlc::Unstuff(body);
    if (unstuffed.size() < 2) {
        if (packet.Valid != validate_fail || !packet.StrippedData.isEmpty()) {
            std::abort();
        }
    } else if (packet.Valid == validate_pass) {
        // An intact body re-encodes to itself once its stuffing is normalised.
        if (hdlc::EncodeFrame(unstuffed.first(unstuffed.size() - 2)) !=
            QByteArray("\x10\x02") + hdlc::Stuff(unstuffed) + QByteArray("\x10\x03")) {
            std::abort();
        }
    }
    if (packet.StrippedData.size() > unstuffed.size()) {
        std::abort();
    }
    if (hdlc::Unstuff(hdlc::Stuff(body)) != body) {
        std::abort();
    }
    return 0;
}
