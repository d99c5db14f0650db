// Binary value messages from a USB head: decoding either gives a reply text or raises the
// system's error, and never reads or writes outside the message or its 2048-byte buffer.
#include <cstdint>
#include <cstdlib>

#include "foundation/Exceptions.h"
#include "fuzz/FuzzOptions.h"
#include "link/BinaryProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QString text = BinaryToText(message);
        // Every reply starts with the identifier in decimal and a colon.
        const qsizetype colon = text.indexOf(u':');
        if (colon < 1 || colon > 3) {
            std::abort();
        }
    } catch (const Exception&) {
    }
    return 0;
}
