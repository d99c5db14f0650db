#include <QStringDecoder>

#include "foundation/xmlForms.h"

namespace xmlforms {

QString DecodeText(QByteArrayView bytes, bool utf16) {
    if (!utf16) {
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(bytes);
    }
    // Unit by unit, so that every code unit the writers stored (a lone surrogate included) comes back.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        *out++ = QChar(
            static_cast<char16_t>(static_cast<quint8>(bytes[i]) | static_cast<quint8>(bytes[i + 1]) << 8));
    return text;
}

}  // namespace xmlforms
