// Whatever arrives on the wire, the simulated head answers or refuses it and its file store
// stays readable: a sequence of requests, each one length byte, the opcode and its
// parameters, after one byte choosing the protocol version.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzOptions.h"
#include "tools/headsim/HeadModel.h"

using namespace headsim;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each input starts from a head just switched on, file store included, so that what one
    // input stored neither slows nor changes the next.
    static const HeadModel fresh;
    if (size < 1) {
        return 0;
    }
    HeadModel head = fresh;
    head.State().Protocol = data[0] % 10;
    head.PowerCycle();
    size_t at = 1;
    while (at + 1 < size) {
        const size_t length = data[at];
        const quint8 opcode = data[at + 1];
        const size_t available = size - at - 2;
        const size_t take = length < available ? length : available;
        const auto* params = reinterpret_cast<const char*>(data + at + 2);
        const HeadReply reply = head.Handle(opcode, QByteArrayView(params, static_cast<qsizetype>(take)));
        head.Payload(opcode, reply);
        at += 2 + take;
    }
    if (const auto table = head.Store().Table()) {
        // Each look-up reads the whole table again, and a written table may list thousands of
        // entries: the first few exercise the reading back, and the input stays linear in time.
        constexpr qsizetype FilesReadBack = 8;
        for (qsizetype i = 0; i < table->Entries.size() && i < FilesReadBack; ++i) {
            if (const auto stored = head.Store().StoredBytes(table->Entries[i].FileName)) {
                DecompressStoredFile(*stored);
            }
        }
    }
    return 0;
}
