// The compressed form reader over any bytes: study files travel between machines.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOptions.h"
#include "fuzz/foundation/xmlRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TxmlDocument document;
    xmlfuzz::LoadAnyBytes(document, data, size, true);
    xmlfuzz::CheckCompressedRoundTrip(document);
    // Names and values read here may be anything, which the text form need not carry; it
    // must still write and read them without harm.
    try {
        TxmlDocument text;
        text.LoadFromBytes(document.SaveToBytes(false), false);
    } catch (const Exception&) {
    }
    return 0;
}
