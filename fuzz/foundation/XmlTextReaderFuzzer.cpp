// The text form reader over any bytes: settings documents and studies come from other
// machines and from the maker's web server.
#include <cstddef>
#include <cstdint>

#include "fuzz/foundation/xmlRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TxmlDocument document;
    try {
        document.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
                               false);
    } catch (const Exception&) {
        // A reading error is an expected outcome; the part read so far must still be sound.
    }
    xmlfuzz::CheckTextRoundTrip(document);
    xmlfuzz::CheckCompressedRoundTrip(document);
    return 0;
}
