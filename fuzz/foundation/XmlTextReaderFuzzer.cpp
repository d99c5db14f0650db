// The text form reader over any bytes: settings documents and studies come from other
// machines and from the maker's web server.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOptions.h"
#include "fuzz/foundation/xmlRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TxmlDocument document;
    xmlfuzz::LoadAnyBytes(document, data, size, false);
    xmlfuzz::CheckTextRoundTrip(document);
    xmlfuzz::CheckCompressedRoundTrip(document);
    return 0;
}
