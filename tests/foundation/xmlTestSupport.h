// Helpers shared by the XML document tests: a one-line picture of a tree, and the message of
// the error an action raises.
#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

#include "foundation/Exceptions.h"
#include "foundation/xmlDocument.h"

namespace xmltest {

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

inline QString MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(nothing raised)");
}

inline QByteArray Utf16Le(const QString& text, bool withBom) {
    QByteArray bytes;
    if (withBom)
        bytes += QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

}  // namespace xmltest
