// XML documents in tests: a one-line picture of an element tree, and builders for hand-made
// bytes of the compressed form (little-endian words, 16-bit and older 8-bit strings).
#pragma once

#include <QByteArray>
#include <QString>

#include "foundation/xmlDocument.h"
#include "tests/support/Bytes.h"

namespace testsupport {

// name=value[child,child...], children only when there are any.
inline QString TreeText(const TxmlNode* node) {
    QString text = node->Name + QLatin1Char('=') + node->GetValue();
    if (node->Count() > 0) {
        text += QLatin1Char('[');
        for (int i = 0; i < node->Count(); ++i) {
            if (i > 0)
                text += QLatin1Char(',');
            text += TreeText(node->GetItem(i));
        }
        text += QLatin1Char(']');
    }
    return text;
}

// The four signature words that open a current compressed file.
inline const QByteArray
    kCompressedSignature("\x1F\x1F\x1F\x1F\x52\x1D\x9A\x00\x1F\x1F\x1F\x1F\x52\x1D\x9A\x00", 16);

// A 16-bit name code, low byte first.
inline QByteArray Word(quint16 value) {
    return QByteArray(1, char(value & 0xFF)) + char(value >> 8);
}

// A 32-bit number, low byte first.
inline QByteArray Integer(quint32 value) {
    return Word(quint16(value & 0xFFFF)) + Word(quint16(value >> 16));
}

// A string of a current file (fewer than 255 units): its length byte and UTF-16LE units.
inline QByteArray Wide(const QString& text) {
    return QByteArray(1, char(text.size())) + Utf16Le(text);
}

// A string of an older file (fewer than 255 bytes): its length byte and UTF-8 bytes.
inline QByteArray Narrow(const QByteArray& utf8) {
    return QByteArray(1, char(utf8.size())) + utf8;
}

}  // namespace testsupport
