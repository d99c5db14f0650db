// The text form: the header, then one element per line for leaves, a parent's value directly
// after its opening tag and its closing tag on a line of its own; 3 blanks of indentation per
// level below the root, CR LF line ends, UTF-8 without a byte-order mark.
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

void WriteElement(QByteArray& out, const TxmlNode& node, int level, bool saveBlankNodes) {
    if (node.Name.isEmpty() || (node.GetValue().isEmpty() && node.Count() == 0 && !saveBlankNodes))
        return;
    const QByteArray indentation(3 * level, ' ');
    const QByteArray name = EncodeUtf8(node.Name);
    out += indentation;
    out += '<';
    out += name;
    out += '>';
    out += EncodeUtf8(Escape(node.GetValue()));
    if (node.Count() > 0) {
        out += "\r\n";
        for (int i = 0; i < node.Count(); ++i)
            WriteElement(out, *node.GetItem(i), level + 1, saveBlankNodes);
        out += indentation;
    }
    out += "</";
    out += name;
    out += ">\r\n";
}

}  // namespace

QByteArray WriteText(TxmlDocument& document) {
    QByteArray out = EncodeUtf8(document.Header);
    WriteElement(out, *document.Root(), 0, document.SaveBlankNodes);
    return out;
}

}  // namespace xmlforms
