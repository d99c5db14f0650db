/*
 * Reads and writes the little-endian values of the system's binary layouts over a QIODevice. Every
 * writer goes through WriteAll, which raises when the device takes fewer bytes than given. Readers
 * go through ReadFixed or ReadUpTo, and with checkEof compare bytesAvailable with the size needed
 * before reading the value. Both string readers share one length prefix: a byte below 255 is the
 * length, and the byte 255 is followed by a 32-bit length. StreamReadString counts that length in
 * UTF-16 units, StreamReadUtf8 in bytes.
 */
#include "foundation/Streams.h"

#include <array>

#include <QIODevice>
#include <QtEndian>

#include "foundation/Exceptions.h"

namespace {

const QString kIntegerEof = QStringLiteral("Unable to execute \"StreamReadInteger\", stream EOF!");
const QString kBoolEof = QStringLiteral("Unable to execute \"StreamReadBool\", stream EOF!");
const QString kStringEof = QStringLiteral("Unable to execute \"StreamReadString\", stream EOF!");

// A string length at or above this is written as the escape byte and a 32-bit length.
constexpr quint8 kLengthEscape = 255;

// A size of 0 skips the device. A short write or a failed write (which returns -1) differs from
// size and raises.
void WriteAll(QIODevice& stream, const char* data, qint64 size) {
    if (size > 0 && stream.write(data, size) != size) {
        throw Exception(QStringLiteral("Stream write error"));
    }
}

void WriteAll(QIODevice& stream, const QByteArray& bytes) {
    WriteAll(stream, bytes.constData(), bytes.size());
}

template <typename T>
void WriteLittleEndian(QIODevice& stream, T value) {
    std::array<char, sizeof(T)> bytes{};
    qToLittleEndian(value, bytes.data());
    WriteAll(stream, bytes.data(), qint64(bytes.size()));
}

// Reads `N` bytes; missing bytes stay zero. With checkEof a short stream raises `eofMessage`
// before anything is consumed.
template <std::size_t N>
std::array<char, N> ReadFixed(QIODevice& stream, bool checkEof, const QString& eofMessage) {
    std::array<char, N> bytes{};
    // bytesAvailable counts only what the device holds now, so on a socket, data that has not yet
    // arrived counts as missing.
    if (checkEof && stream.bytesAvailable() < qint64(N)) {
        throw Exception(eofMessage);
    }
    // The count read is ignored: after a short read the zero-filled tail stays, so the two bytes
    // 34 12 read as an integer give 0x1234.
    stream.read(bytes.data(), qint64(N));
    return bytes;
}

// Reads up to `count` bytes but never more than the stream holds, so a forged length cannot
// make us allocate more than the data that is really there.
QByteArray ReadUpTo(QIODevice& stream, qint64 count) {
    // Clamped at 0 so that read is never asked for a negative count.
    const qint64 available = std::max<qint64>(stream.bytesAvailable(), 0);
    return stream.read(std::min(count, available));
}

// The one-byte-or-escaped length prefix shared by the UTF-16 and UTF-8 string readers.
// Returns -1 when the stream holds no usable length (only possible without checkEof).
qint64 ReadStringLength(QIODevice& stream, bool checkEof) {
    char first = 0;
    if (!stream.getChar(&first)) {
        if (checkEof) {
            throw Exception(kStringEof);
        }
        return -1;
    }
    // Any other byte is the length itself, e.g. 05 gives 5.
    if (quint8(first) != kLengthEscape) {
        return quint8(first);
    }
    // After the escape byte come four little-endian bytes, e.g. FF 2C 01 00 00 gives 300.
    const auto bytes = ReadFixed<4>(stream, checkEof, kStringEof);
    const qint32 length = qFromLittleEndian<qint32>(bytes.data());
    // A negative length is refused; without checkEof it becomes -1, which the callers turn into an
    // empty text.
    if (length < 0) {
        if (checkEof) {
            throw Exception(kStringEof);
        }
        return -1;
    }
    return length;
}

void WriteStringLength(QIODevice& stream, qint64 length) {
    // 255 itself has to be escaped, because that byte value marks the escape; 254 still fits in
    // one byte.
    if (length < kLengthEscape) {
        const char byte = char(length);
        WriteAll(stream, &byte, 1);
        return;
    }
    const char escape = char(kLengthEscape);
    WriteAll(stream, &escape, 1);
    StreamWriteInteger(stream, qint32(length));
}

}  // namespace

void StreamWriteInteger(QIODevice& stream, qint32 value) {
    WriteLittleEndian(stream, value);
}

qint32 StreamReadInteger(QIODevice& stream, bool checkEof) {
    return qFromLittleEndian<qint32>(ReadFixed<4>(stream, checkEof, kIntegerEof).data());
}

void StreamWriteWord(QIODevice& stream, quint16 value) {
    WriteLittleEndian(stream, value);
}

quint16 StreamReadWord(QIODevice& stream, bool checkEof) {
    return qFromLittleEndian<quint16>(ReadFixed<2>(stream, checkEof, kIntegerEof).data());
}

void StreamWriteBool(QIODevice& stream, bool value) {
    // True is written as the byte 1; the reader takes any nonzero byte as true.
    const char byte = value ? 1 : 0;
    WriteAll(stream, &byte, 1);
}

bool StreamReadBool(QIODevice& stream, bool checkEof) {
    return ReadFixed<1>(stream, checkEof, kBoolEof)[0] != 0;
}

void StreamWriteString(QIODevice& stream, const QString& text) {
    // The prefix counts UTF-16 units, not characters or bytes: a character outside the basic plane
    // counts 2, and its content takes 4 bytes.
    WriteStringLength(stream, text.size());
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
    WriteAll(stream, bytes);
}

QString StreamReadString(QIODevice& stream, bool checkEof) {
    const qint64 length = ReadStringLength(stream, checkEof);
    // A zero length and -1 (no usable prefix) both give an empty text.
    if (length <= 0) {
        return {};
    }
    if (checkEof && stream.bytesAvailable() < length * 2) {
        throw Exception(kStringEof);
    }
    const QByteArray bytes = ReadUpTo(stream, length * 2);
    // Without checkEof, ReadUpTo may return fewer bytes; an odd count drops the last byte through
    // the division by 2.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<quint16>(bytes.constData(), text.size(), text.data());
    return text;
}

void StreamWriteAnsi(QIODevice& stream, const QByteArray& bytes, bool withLength) {
    if (withLength) {
        // The count is in bytes; for the Latin-1 overload that equals the number of characters.
        StreamWriteInteger(stream, qint32(bytes.size()));
    }
    WriteAll(stream, bytes);
}

void StreamWriteAnsi(QIODevice& stream, const QString& text, bool withLength) {
    StreamWriteAnsi(stream, text.toLatin1(), withLength);
}

QString StreamReadLine8(QIODevice& stream) {
    QByteArray line;
    char c = 0;
    // The loop ends at a CR or when getChar fails at the end; an LF is kept in the line.
    while (stream.getChar(&c) && c != '\r') {
        line.append(c);
    }
    return QString::fromLatin1(line);
}

QString StreamReadLine16(QIODevice& stream) {
    QString line;
    std::array<char, 2> unit{};
    // A single byte left at the end makes the read return 1, which ends the loop and drops that
    // byte.
    while (stream.read(unit.data(), 2) == 2) {
        const char16_t c = qFromLittleEndian<quint16>(unit.data());
        if (c == u'\r') {
            break;
        }
        line.append(QChar(c));
    }
    return line;
}

void StreamWriteUtf8(QIODevice& stream, const QString& text, bool withLength) {
    const QByteArray bytes = text.toUtf8();
    if (withLength) {
        // The count is of UTF-8 bytes, e.g. "é" counts 2.
        StreamWriteInteger(stream, qint32(bytes.size()));
    }
    WriteAll(stream, bytes);
}

QString StreamReadUtf8(QIODevice& stream, bool checkEof) {
    const qint64 length = ReadStringLength(stream, checkEof);
    if (length <= 0) {
        return {};
    }
    if (checkEof && stream.bytesAvailable() < length) {
        throw Exception(kStringEof);
    }
    // Without checkEof, a short content decodes whatever bytes there were.
    return QString::fromUtf8(ReadUpTo(stream, length));
}
