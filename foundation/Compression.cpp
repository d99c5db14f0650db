/*
 * Compresses files and byte arrays into one zlib stream whose decompressed content is a 4-byte
 * little-endian length followed by the data, and restores them with that length checked. Deflate
 * and Inflate work only through Source and Sink callbacks, which the device and byte-array
 * adapters supply, so the file and in-memory forms share one path. Data failures are thrown as
 * DataError, and each public function wraps them into an Exception naming the operation. The file
 * forms commit the destination only after the whole stream was processed.
 */
#include "foundation/Compression.h"

#include <array>
#include <functional>
#include <limits>
#include <vector>
#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"

namespace {

constexpr int kWindowBits = 15;  // 32 KiB window with the RFC 1950 header and Adler-32 trailer
constexpr int kMemLevel = 8;
// Size of each input and output buffer; every zlib call gets at most this many bytes, which also
// keeps each count within uInt.
constexpr qint64 kChunk = 64 * 1024;
// The prefix is a signed 32-bit length, which is why CompressFile refuses files larger than qint32
// can hold.
constexpr int kLengthBytes = 4;

const QString kCrLf2 = QStringLiteral("\r\n\r\n");

// A reason why the data cannot be (de)compressed; the callers put it into their own message.
struct DataError {
    QString reason;
};

// Fills the buffer and returns the number of bytes, 0 at the end of the input.
using Source = std::function<qint64(char* buffer, qint64 capacity)>;
using Sink = std::function<void(const char* data, qint64 size)>;

int ZlibLevel(TCompressionLevel level) {
    static constexpr int kLevels[] = {Z_NO_COMPRESSION, Z_BEST_SPEED, Z_DEFAULT_COMPRESSION,
                                      Z_BEST_COMPRESSION};
    // A level outside clNone..clMax falls back to zlib's default level instead of indexing past
    // the table.
    return level >= clNone && level <= clMax ? kLevels[level] : Z_DEFAULT_COMPRESSION;
}

Bytef* ZlibBytes(const char* data) {
    // zlib's input pointer is not const-qualified, but zlib never writes through it.
    return reinterpret_cast<Bytef*>(const_cast<char*>(data));
}

QString ZlibMessage(const z_stream& z, int rc) {
    return z.msg != nullptr ? QString::fromLatin1(z.msg) : QStringLiteral("zlib error %1").arg(rc);
}

// Compresses the length prefix and `size` bytes read from `source`.
void Deflate(qint64 size, const Source& source, const Sink& sink, TCompressionLevel level) {
    z_stream z{};
    if (deflateInit2(&z, ZlibLevel(level), Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw DataError{QStringLiteral("the compressor could not be started")};
    }
    // Ends the zlib stream on every exit, including the DataError and sink exceptions thrown
    // below, so its memory is released.
    struct End {
        z_stream& z;
        ~End() { deflateEnd(&z); }
    } end{z};

    std::vector<char> out(kChunk);
    const auto feed = [&](const char* data, qint64 count, int flush) {
        z.next_in = ZlibBytes(data);
        z.avail_in = uInt(count);
        // A completely filled output buffer means deflate may have more to emit, so it is called
        // again until it leaves room; with Z_FINISH this drains the stream to its end.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            const int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) {
                throw DataError{ZlibMessage(z, rc)};
            }
            sink(out.data(), qint64(out.size()) - z.avail_out);
        } while (z.avail_out == 0);
    };

    std::array<char, kLengthBytes> prefix{};
    // Example: a size of 1000 is stored as the bytes E8 03 00 00.
    qToLittleEndian(qint32(size), prefix.data());
    feed(prefix.data(), kLengthBytes, Z_NO_FLUSH);

    std::vector<char> in(kChunk);
    qint64 total = 0;
    for (;;) {
        const qint64 n = source(in.data(), qint64(in.size()));
        if (n <= 0) {
            break;
        }
        total += n;
        feed(in.data(), n, Z_NO_FLUSH);
    }
    // A source that grew or shrank while it was read fails here, before Z_FINISH, so no complete
    // stream is produced.
    if (total != size) {
        throw DataError{QStringLiteral("%1 bytes were read where %2 were expected").arg(total).arg(size)};
    }
    feed(nullptr, 0, Z_FINISH);
}

// Inflates the whole stream (so its Adler-32 checksum is checked) and hands the stored number
// of bytes to `sink`. Output beyond the stored length is dropped, as the format defines.
void Inflate(const Source& source, const Sink& sink) {
    z_stream z{};
    if (inflateInit2(&z, kWindowBits) != Z_OK) {
        throw DataError{QStringLiteral("the decompressor could not be started")};
    }
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};

    std::array<char, kLengthBytes> prefix{};
    int prefixFilled = 0;
    qint64 stored = -1;
    qint64 written = 0;
    const auto consume = [&](const char* data, qint64 count) {
        // The prefix can arrive split over several output chunks, so its bytes are gathered one at
        // a time until all four are in.
        while (count > 0 && prefixFilled < kLengthBytes) {
            prefix[prefixFilled++] = *data++;
            --count;
            if (prefixFilled == kLengthBytes) {
                stored = qFromLittleEndian<qint32>(prefix.data());
                if (stored < 0) {
                    throw DataError{QStringLiteral("the stored length %1 is invalid").arg(stored)};
                }
            }
        }
        // Before the prefix is complete, nothing is left of the chunk; afterwards, output past the
        // stored length is dropped. Example: with a stored length of 10, a first chunk of 14 bytes
        // gives 4 to the prefix and 10 to the sink.
        const qint64 take = std::min(count, stored - written);
        if (take > 0) {
            sink(data, take);
            written += take;
        }
    };

    std::vector<char> in(kChunk);
    std::vector<char> out(kChunk);
    bool ended = false;
    while (!ended) {
        const qint64 n = source(in.data(), qint64(in.size()));
        // The source ran dry before zlib saw the end of the stream, which covers truncated input.
        if (n <= 0) {
            throw DataError{QStringLiteral("the compressed data end too early")};
        }
        z.next_in = ZlibBytes(in.data());
        z.avail_in = uInt(n);
        // A full output buffer means more output may be pending, so inflate runs again; remaining
        // room means all input was used and the outer loop reads more. Z_BUF_ERROR only means no
        // progress and takes that same path.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR) {
                throw DataError{
                    QStringLiteral("the compressed data are damaged (%1)").arg(ZlibMessage(z, rc))};
            }
            if (rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
                throw DataError{ZlibMessage(z, rc)};
            }
            consume(out.data(), qint64(out.size()) - z.avail_out);
            if (rc == Z_STREAM_END) {
                ended = true;
            }
        } while (!ended && z.avail_out == 0);
    }
    // A negative stored length here means fewer than four bytes were decompressed at all.
    if (stored < 0) {
        throw DataError{QStringLiteral("the decompressed data hold no length")};
    }
    if (written < stored) {
        throw DataError{QStringLiteral("the decompressed data hold %1 of the %2 bytes announced")
                            .arg(written)
                            .arg(stored)};
    }
}

Source DeviceSource(QIODevice& device) {
    return [&device](char* buffer, qint64 capacity) -> qint64 {
        const qint64 n = device.read(buffer, capacity);
        if (n < 0) {
            throw DataError{device.errorString()};
        }
        return n;
    };
}

Sink DeviceSink(QIODevice& device, const QString& fileName) {
    return [&device, fileName](const char* data, qint64 size) {
        // A short write throws Exception directly rather than DataError, so the public functions
        // pass it on unchanged and never reach Commit.
        if (size > 0 && device.write(data, size) != size) {
            throw Exception(QStringLiteral("Unable to create file ") + fileName + kCrLf2 +
                            device.errorString());
        }
    };
}

// Hands out the bytes in order, then 0.
Source ByteArraySource(const QByteArray& bytes) {
    // Captures the array by reference, so the source is valid only while that array lives.
    // Example: 100 bytes read with capacity 64 give 64, then 36, then 0.
    return [&bytes, offset = qint64(0)](char* buffer, qint64 capacity) mutable {
        const qint64 n = std::min(capacity, qint64(bytes.size()) - offset);
        std::copy_n(bytes.constData() + offset, n, buffer);
        offset += n;
        return n;
    };
}

Sink ByteArraySink(QByteArray& bytes) {
    return [&bytes](const char* data, qint64 size) { bytes.append(data, qsizetype(size)); };
}

}  // namespace

void CompressFile(const QString& source, const QString& dest, TCompressionLevel level) {
    const auto input = OpenFileStream(source, QIODevice::ReadOnly);
    const qint64 size = input->size();
    if (size > std::numeric_limits<qint32>::max()) {
        throw Exception(QStringLiteral("CompressFile failed for ") + source + kCrLf2 +
                        QStringLiteral("the file is larger than the stored length can say"));
    }
    TAtomicFileWriter output(dest);
    try {
        Deflate(size, DeviceSource(*input), DeviceSink(output.Device(), dest), level);
    } catch (const DataError& e) {
        throw Exception(QStringLiteral("CompressFile failed for ") + source + kCrLf2 + e.reason);
    }
    // Reached only when Deflate returned normally, so a failed compression never replaces the
    // destination.
    output.Commit();
}

void DecompressFile(const QString& source, const QString& dest) {
    const auto input = OpenFileStream(source, QIODevice::ReadOnly);
    // Parent folders of the destination are created before the writer opens it.
    QDir().mkpath(QFileInfo(dest).absolutePath());
    TAtomicFileWriter output(dest);
    try {
        Inflate(DeviceSource(*input), DeviceSink(output.Device(), dest));
    } catch (const DataError& e) {
        throw Exception(QStringLiteral("DecompressFile failed for ") + source + kCrLf2 + e.reason);
    }
    output.Commit();
}

QByteArray CompressBytes(const QByteArray& bytes, TCompressionLevel level) {
    QByteArray result;
    try {
        Deflate(bytes.size(), ByteArraySource(bytes), ByteArraySink(result), level);
    } catch (const DataError& e) {
        throw Exception(QStringLiteral("Compression failed") + kCrLf2 + e.reason);
    }
    return result;
}

QByteArray DecompressBytes(const QByteArray& compressed) {
    QByteArray result;
    try {
        Inflate(ByteArraySource(compressed), ByteArraySink(result));
    } catch (const DataError& e) {
        throw Exception(QStringLiteral("Decompression failed") + kCrLf2 + e.reason);
    }
    return result;
}
