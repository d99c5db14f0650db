// The text form: the header, then one element per line for leaves, a parent's value directly
// after its opening tag and its closing tag on a line of its own; 3 blanks of indentation per
// level below the root, CR LF line ends, UTF-8 without a byte-order mark.
#include <algorithm>

#include "foundation/xmlDocument.h"
#include "foundation/xmlForms.h"

namespace xmlforms {

QString Escape(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<':
            escaped += QLatin1String("&lt;");
            break;
        case '>':
            escaped += QLatin1String("&gt;");
            break;
        case '&':
            escaped += QLatin1String("&amp;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QByteArray EncodeUtf8(const QString& text) {
    // Nearly every text holds no surrogate at all; only one that does is looked at closely.
    const char16_t* const units = QStringView(text).utf16();
    if (std::none_of(units, units + text.size(), [](char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }))
        return text.toUtf8();
    const auto lone = [&text](qsizetype i) {
        const QChar c = text[i];
        if (c.isHighSurrogate())
            return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
        return c.isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate());
    };
    qsizetype i = 0;
    while (i < text.size() && !lone(i))
        ++i;
    if (i == text.size())
        return text.toUtf8();
    QString clean = text;
    for (; i < clean.size(); ++i) {
        if (lone(i))
            clean[i] = QChar::ReplacementCharacter;
    }
    return clean.toUtf8();
}

namespace {

bool IsAscii(const QString& text) {
    const char16_t* const units = QStringView(text).utf16();
    return std::all_of(units, units + text.size(), [](char16_t u) { return u < 0x80; });
}

// ASCII text is its own UTF-8 and is written straight into the output; names and values are
// nearly always ASCII, and a temporary string for each cost more than the writing itself.
void AppendAscii(QByteArray& out, const QString& text) {
    const qsizetype start = out.size();
    out.resize(start + text.size());
    const char16_t* const units = QStringView(text).utf16();
    std::transform(units, units + text.size(), out.data() + start,
                   [](char16_t c) { return static_cast<char>(c); });
}

void AppendEscapedAscii(QByteArray& out, const QString& text) {
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += static_cast<char>(c.unicode());
        }
    }
}

void WriteElement(QByteArray& out, const TxmlNode& node, int level, bool saveBlankNodes) {
    if (node.Name.isEmpty() || (node.GetValue().isEmpty() && node.Count() == 0 && !saveBlankNodes))
        return;
    const bool asciiName = IsAscii(node.Name);
    const QByteArray name = asciiName ? QByteArray() : EncodeUtf8(node.Name);
    const auto appendName = [&] {
        if (asciiName)
            AppendAscii(out, node.Name);
        else
            out += name;
    };
    out.append(3 * level, ' ');
    out += '<';
    appendName();
    out += '>';
    if (IsAscii(node.GetValue()))
        AppendEscapedAscii(out, node.GetValue());
    else
        out += EncodeUtf8(Escape(node.GetValue()));
    if (node.Count() > 0) {
        out += "\r\n";
        for (int i = 0; i < node.Count(); ++i)
            WriteElement(out, *node.GetItem(i), level + 1, saveBlankNodes);
        out.append(3 * level, ' ');
    }
    out += "</";
    appendName();
    out += ">\r\n";
}

}  // namespace

QByteArray WriteText(TxmlDocument& document) {
    QByteArray out = EncodeUtf8(document.Header);
    WriteElement(out, *document.Root(), 0, document.SaveBlankNodes);
    return out;
}

}  // namespace xmlforms
