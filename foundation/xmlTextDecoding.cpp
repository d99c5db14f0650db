/*
 * Turns the readers' byte ranges into text. UTF-8 goes through a stateless Qt decoder, and
 * little-endian UTF-16 is copied code unit by code unit. One overload returns a new QString; the
 * other writes into a buffer the caller reuses and returns a view of it.
 */
#include <QStringDecoder>

#include "foundation/xmlForms.h"

namespace xmlforms {

namespace {

// Stateless, so no partial sequence carries over from one call to the next. ConvertInitialBom
// keeps a leading byte-order mark in the text as U+FEFF instead of dropping it.
QStringDecoder Utf8Decoder() {
    return QStringDecoder(QStringConverter::Utf8,
                          QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
}

}  // namespace

QString DecodeText(QByteArrayView bytes, bool utf16) {
    if (!utf16)
        return Utf8Decoder().decode(bytes);
    // Unit by unit, so that every code unit the writers stored (a lone surrogate included) comes back.
    const qsizetype count = bytes.size() / 2;
    QString text(count, Qt::Uninitialized);
    QChar* out = text.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < count; ++i)
        out[i] = QChar(static_cast<char16_t>(in[2 * i] | in[2 * i + 1] << 8));
    return text;
}

QStringView DecodeText(QByteArrayView bytes, bool utf16, TDecodeBuffer& buffer) {
    if (!utf16) {
        QStringDecoder decoder = Utf8Decoder();
        // requiredSpace is only an upper bound, so the view's length is what appendToBuffer
        // returns, not the buffer's size.
        buffer.resize(decoder.requiredSpace(bytes.size()));
        QChar* const begin = reinterpret_cast<QChar*>(buffer.data());
        return QStringView(begin, decoder.appendToBuffer(begin, bytes));
    }
    const qsizetype count = bytes.size() / 2;
    // Reusing the buffer ends the validity of any view an earlier call returned from it.
    buffer.resize(count);
    char16_t* const out = buffer.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < count; ++i)
        out[i] = static_cast<char16_t>(in[2 * i] | in[2 * i + 1] << 8);
    return QStringView(out, count);
}

}  // namespace xmlforms
