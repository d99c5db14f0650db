// Byte strings for tests: literal byte vectors, their hexadecimal form for readable failures,
// little-endian UTF-16 text, and what a device receives from a writer.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include <QBuffer>
#include <QByteArray>
#include <QString>

namespace testsupport {

// Each value is one byte: Bytes({0x10, 0x02, 'A'}).
inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(values.size()));
    for (const int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// "10 02 41"
inline std::string Hex(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

// The code units of the text, low byte first, after the byte order mark when withBom.
inline QByteArray Utf16Le(const QString& text, bool withBom = false) {
    QByteArray bytes;
    if (withBom)
        bytes += QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

// Runs `write` against an empty in-memory device and returns what it wrote.
inline QByteArray Written(const std::function<void(QIODevice&)>& write) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    write(buffer);
    return bytes;
}

}  // namespace testsupport
