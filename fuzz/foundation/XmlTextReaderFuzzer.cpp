// The text form reader over any bytes: settings documents and studies come from other
// machines and from the maker's web server.
//
// Only the text form is written and read back here. The compressed form's round trip is
// xml_compressed_fuzzer's, whose reader makes any tree the text reader can (any names and
// values, at any depth), so doing it again here halved this target's speed and checked nothing
// that target does not.
#include <cstddef>
#include <cstdint>

#include "foundation/xmlForms.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/foundation/xmlRoundTrip.h"

// Longer inputs mostly make more elements of the kinds a shorter one has, and each element is
// allocations that the sanitizer books: at libFuzzer's 4,096 bytes the target ran at about 3,000
// inputs a second, at 512 at about 6,400. The readers' refusal of deep nesting must stay within
// reach: 1,000 levels take 3,000 bytes, so the target refuses from 100 levels (300 bytes).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    xmlforms::SetMaxDepth(100);
    fuzzoptions::DefaultMaxLength(argc, argv, 512);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TxmlDocument document;
    xmlfuzz::LoadAnyBytes(document, data, size, false);
    xmlfuzz::CheckTextRoundTrip(document);
    return 0;
}
