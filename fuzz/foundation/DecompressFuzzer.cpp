// Compressed data comes from files and from the instrument head's file store: any input must
// decompress or raise, never crash or allocate from a forged length; whatever is compressed
// must come back unchanged; and a well-formed stream whose stored length is anything at all
// gives exactly the announced bytes or a clear error.
#include <cstdint>
#include <cstdlib>
#include <zlib.h>

#include <QtEndian>

#include "foundation/Compression.h"
#include "foundation/Exceptions.h"
#include "fuzz/FuzzOptions.h"

namespace {

// The input as the decompressed content of an intact zlib stream made by zlib itself, so its
// first four bytes act as the stored length.
QByteArray ZlibStreamOf(const QByteArray& content) {
    uLongf size = compressBound(uLong(content.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(content.constData()), uLong(content.size()),
                  Z_BEST_SPEED) != Z_OK) {
        std::abort();
    }
    out.resize(qsizetype(size));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QByteArray plain = DecompressBytes(input);
        // The content is never larger than deflate's best ratio allows.
        if (plain.size() > 1032 * input.size() + 64) {
            std::abort();
        }
    } catch (const Exception&) {
    }

    const TCompressionLevel level = TCompressionLevel(size % 4);
    if (DecompressBytes(CompressBytes(input, level)) != input) {
        std::abort();
    }

    const qint64 stored = input.size() >= 4 ? qFromLittleEndian<qint32>(input.constData()) : -1;
    const QByteArray rest = input.mid(4);
    try {
        const QByteArray plain = DecompressBytes(ZlibStreamOf(input));
        if (stored < 0 || stored > rest.size() || plain != rest.left(stored)) {
            std::abort();
        }
    } catch (const Exception&) {
        if (stored >= 0 && stored <= rest.size()) {
            std::abort();
        }
    }
    return 0;
}
