// The text form reader over any bytes: settings documents and studies come from other
// machines and from the maker's web server.
//
// Only the text form is written and read back here. The compressed form's round trip is
// xml_compressed_fuzzer's, whose reader makes any tree the text reader can (any names and
// values, at any depth), so doing it again here halved this target's speed and checked nothing
// that target does not.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOptions.h"
#include "fuzz/foundation/xmlRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TxmlDocument document;
    xmlfuzz::LoadAnyBytes(document, data, size, false);
    xmlfuzz::CheckTextRoundTrip(document);
    return 0;
}
