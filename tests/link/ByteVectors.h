// Literal byte vectors for the link tests, and their hexadecimal form for readable failures.
#pragma once

#include <initializer_list>
#include <string>

#include <QByteArray>

namespace linktest {

inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

inline std::string Hex(const QByteArray& bytes) {
    return bytes.toHex(' ').toStdString();
}

}  // namespace linktest
