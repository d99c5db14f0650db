// The tolerant reader of the text form. It reads tags and values, not full XML: attributes
// become child elements, a value is the trimmed text after an opening tag, and the end of the
// data ends every open element. Files from other machines may be UTF-8 (8-bit mode) or UTF-16
// little-endian, with or without a byte-order mark; the first tag tells which.
#include <cstring>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"
#include "foundation/xmlDocument.h"
#include "foundation/xmlForms.h"

namespace xmlforms {

QString Unescape(const QString& text) {
    static const struct {
        QLatin1String entity;
        QChar character;
    } entities[] = {
        {QLatin1String("&lt;"), QLatin1Char('<')},
        {QLatin1String("&gt;"), QLatin1Char('>')},
        {QLatin1String("&amp;"), QLatin1Char('&')},
    };
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString result;
    result.reserve(text.size());
    const QChar* const t = text.constData();
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        if (t[i] == QLatin1Char('&')) {
            for (const auto& e : entities) {
                if (QStringView(text).mid(i).startsWith(e.entity)) {
                    result += e.character;
                    i += e.entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            result += t[i++];
    }
    return result;
}

namespace {

// The input as a sequence of characters: one byte each in 8-bit mode, one UTF-16 little-endian
// code unit each otherwise. A trailing odd byte in 16-bit mode is no character.
class TCharSource {
public:
    explicit TCharSource(QByteArrayView data)
        : FData(data)
        , FBytes(reinterpret_cast<const unsigned char*>(data.data()))
        , FSize(data.size()) {}

    bool Wide() const { return FWide; }
    void SetWide(bool wide) { FWide = wide; }
    qsizetype Position() const { return FPosition; }
    void Seek(qsizetype position) { FPosition = position; }
    bool AtEnd() const { return FSize - FPosition < (FWide ? 2 : 1); }

    char16_t Peek() const {
        const unsigned char low = FBytes[FPosition];
        if (!FWide)
            return low;
        return static_cast<char16_t>(low | (FBytes[FPosition + 1] << 8));
    }
    char16_t Next() {
        const char16_t c = Peek();
        FPosition += FWide ? 2 : 1;
        return c;
    }

    // Moves to the next `c` (a character below 0x80), or to the end when there is none.
    void SkipTo(char c) {
        if (!FWide) {
            if (FPosition >= FSize)
                return;
            const void* found = std::memchr(FBytes + FPosition, c, static_cast<size_t>(FSize - FPosition));
            FPosition = found ? static_cast<const unsigned char*>(found) - FBytes : FSize;
            return;
        }
        while (!AtEnd() && Peek() != static_cast<char16_t>(c))
            FPosition += 2;
    }

    // Whether a NUL character lies between two positions.
    bool HasNul(qsizetype from, qsizetype to) const {
        if (!FWide)
            return std::memchr(FBytes + from, 0, static_cast<size_t>(to - from)) != nullptr;
        for (qsizetype i = from; i < to; i += 2)
            if (FBytes[i] == 0 && FBytes[i + 1] == 0)
                return true;
        return false;
    }

    // The characters between two positions as text: UTF-8 in 8-bit mode, UTF-16 otherwise. Tags
    // and values are decoded into buffers of their own, so that a tag's view stays valid while the
    // value after it is read; a view is valid until the next text of its kind.
    QStringView DecodeTag(qsizetype from, qsizetype to) {
        return DecodeText(FData.sliced(from, to - from), FWide, FTagBuffer);
    }
    QStringView DecodeValue(qsizetype from, qsizetype to) {
        return DecodeText(FData.sliced(from, to - from), FWide, FValueBuffer);
    }

    // Up to `maxLength` characters up to the next line break; the break is consumed.
    QString NextLine(qsizetype maxLength) {
        QString line;
        while (!AtEnd()) {
            const char16_t c = Next();
            if (c == '\r' || c == '\n') {
                if (c == '\r' && !AtEnd() && Peek() == '\n')
                    Next();
                break;
            }
            if (line.size() < maxLength)
                line += QChar(c);
        }
        return FWide ? line : QString::fromUtf8(line.toLatin1());
    }

private:
    QByteArrayView FData;
    // The bytes themselves: the reader looks at every one, and the view's checked operator[]
    // cost more than the rest of the reading.
    const unsigned char* FBytes;
    qsizetype FSize;
    qsizetype FPosition = 0;
    bool FWide = false;
    TDecodeBuffer FTagBuffer;
    TDecodeBuffer FValueBuffer;
};

// Where a tag's text lies in the input; empty when the data ended before any.
struct TTag {
    qsizetype start = -1;
    qsizetype end = -1;
    bool hasNul = false;

    bool Empty() const { return start < 0; }
};

// Skips up to and including the next '<'; the tag is what follows up to the next '>'. While
// nothing has been collected, blanks, line breaks and further '<' are skipped.
TTag ReadTag(TCharSource& source) {
    source.SkipTo('<');
    if (!source.AtEnd())
        source.Next();
    const qsizetype from = source.Position();
    source.SkipTo('>');
    const qsizetype to = source.Position();
    source.Seek(from);
    while (source.Position() < to && (IsBlank(source.Peek()) || source.Peek() == '<'))
        source.Next();
    TTag tag;
    if (source.Position() < to) {
        tag.start = source.Position();
        tag.end = to;
        tag.hasNul = source.HasNul(tag.start, tag.end);
    }
    source.Seek(to);
    if (!source.AtEnd())
        source.Next();
    return tag;
}

QStringView TagText(TCharSource& source, const TTag& tag) {
    return tag.Empty() ? QStringView() : source.DecodeTag(tag.start, tag.end);
}

// Without the characters up to blank at either end, as Trim leaves a text.
QStringView Trimmed(QStringView text) {
    const char16_t* first = text.utf16();
    const char16_t* last = first + text.size();
    while (first < last && *first <= u' ')
        ++first;
    while (last > first && last[-1] <= u' ')
        --last;
    return QStringView(first, last);
}

// The text up to the next '<' (which stays), trimmed and unescaped. Only what is left after
// trimming becomes a string: between elements there are only line breaks and indentation.
QString ReadValue(TCharSource& source) {
    const qsizetype start = source.Position();
    source.SkipTo('<');
    return Unescape(Trimmed(source.DecodeValue(start, source.Position())).toString());
}

// Whether an element of this name, once written, reads back as itself: a leading '<' would be
// skipped, a leading '/' read as a closing tag and a trailing '/' as a self-closing one.
bool CanBeWrittenAsTag(QStringView name) {
    return !name.isEmpty() && !name.startsWith(QLatin1Char('<')) && !name.startsWith(QLatin1Char('/')) &&
           !name.endsWith(QLatin1Char('/'));
}

// name=value pairs separated by white space; a value may be quoted with " or '. Tokens
// without '=' carry nothing and are passed over. An attribute becomes an element one level
// below `node`, so at the deepest level allowed it is nesting too deep: kept, it would be
// written as an element that the next reading of the saved file refuses.
void ReadAttributes(TxmlNode& node, QStringView text, bool atDeepest) {
    // The characters themselves: the view's checked operator[] cost more than the reading.
    const char16_t* const t = text.utf16();
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && IsBlank(t[i]))
            ++i;
    };
    while (true) {
        skipBlanks();
        if (i >= n)
            break;
        const qsizetype nameStart = i;
        while (i < n && !IsBlank(t[i]) && t[i] != u'=')
            ++i;
        const QStringView name = text.mid(nameStart, i - nameStart);
        skipBlanks();
        if (i >= n || t[i] != u'=')
            continue;
        ++i;
        skipBlanks();
        QStringView value;
        if (i < n && (t[i] == u'"' || t[i] == u'\'')) {
            const char16_t quote = t[i++];
            const qsizetype valueStart = i;
            while (i < n && t[i] != quote)
                ++i;
            value = text.mid(valueStart, i - valueStart);
            if (i < n)
                ++i;
        } else {
            const qsizetype valueStart = i;
            while (i < n && !IsBlank(t[i]))
                ++i;
            value = text.mid(valueStart, i - valueStart);
        }
        // Trimmed like element values, since the attribute is an element from now on.
        if (CanBeWrittenAsTag(name)) {
            if (atDeepest)
                throw Exception(NestingTooDeepMessage());
            node.CreateSubNode(name.toString(), Unescape(Trimmed(value).toString()));
        }
    }
}

// Fills `node` from its tag text and the value after it. Returns whether the element is
// complete already (self-closing). `atDeepest`: the element is at the deepest level allowed.
bool ReadElementStart(TCharSource& source, TxmlNode& node, QStringView tagText, bool atDeepest) {
    const char16_t* const t = tagText.utf16();
    qsizetype split = 0;
    while (split < tagText.size() && !IsBlank(t[split]))
        ++split;
    node.Name = tagText.left(split).toString();
    // A name ending in '/' is a self-closing tag written without a blank; it keeps its '/'.
    // Such an element is left without attributes and value, so that it is never written:
    // the name would read back as a self-closing tag again and no longer match its closing tag.
    if (node.Name.endsWith(QLatin1Char('/')))
        return true;
    QStringView attributes = tagText.mid(split).trimmed();
    // Written with a blank before the '/' (<Item id="2" />), the tag closes itself as well;
    // read as an opening tag it would swallow every element that follows.
    if (attributes.endsWith(QLatin1Char('/'))) {
        attributes.chop(1);
        ReadAttributes(node, attributes, atDeepest);
        return true;
    }
    ReadAttributes(node, attributes, atDeepest);
    // Text after a self-closing tag is no element's value; the next tag read passes over it.
    node.SetValue(ReadValue(source));
    return false;
}

QString ExpectedTagMessage(TCharSource& source) {
    constexpr qsizetype maxLineLength = 200;
    const QString first = source.NextLine(maxLineLength);
    const QString second = source.NextLine(maxLineLength);
    QString message = QStringLiteral("Expected a tag! Next:") + first;
    if (!second.isEmpty())
        message += QStringLiteral("\r\n") + second;
    return message;
}

}  // namespace

qsizetype ReadText(TxmlDocument& document, QByteArrayView data) {
    TCharSource source(data);
    document.ANSIRead = true;

    // The first tag decides the width: read as bytes, UTF-16 text shows NUL bytes (or, when
    // the '<' is its own first byte, nothing at all).
    TTag tag = ReadTag(source);
    if (tag.Empty() || tag.hasNul) {
        document.ANSIRead = false;
        source.SetWide(true);
        source.Seek(0);
        tag = ReadTag(source);
    }
    QStringView tagText = TagText(source, tag);
    while (tagText.startsWith(QLatin1Char('?')))
        tagText = TagText(source, ReadTag(source));

    // Open elements, innermost last; iterative so that nesting depth costs no stack.
    std::vector<TxmlNode*> open;
    TxmlNode* root = document.Root();
    if (!ReadElementStart(source, *root, tagText, MaxDepth() <= 1))
        open.push_back(root);

    while (!open.empty() && !source.AtEnd()) {
        tag = ReadTag(source);
        if (tag.Empty())
            throw Exception(ExpectedTagMessage(source));
        tagText = TagText(source, tag);
        TxmlNode* current = open.back();
        if (tagText.startsWith(QLatin1Char('/'))) {
            // The '/' compares equal on both sides, so the names alone decide.
            if (tagText.sliced(1).compare(current->Name, Qt::CaseInsensitive) != 0) {
                const QString closing = QLatin1Char('/') + current->Name;
                throw Exception(
                    QStringLiteral("Expected %1 but found %2!").arg(closing.toLower(), tagText.toString()));
            }
            open.pop_back();
            continue;
        }
        if (open.size() >= static_cast<size_t>(MaxDepth()))
            throw Exception(NestingTooDeepMessage());
        TxmlNode* child = current->CreateSubNode(QString());
        if (!ReadElementStart(source, *child, tagText, open.size() + 1 >= static_cast<size_t>(MaxDepth())))
            open.push_back(child);
    }
    return source.Position();
}

}  // namespace xmlforms
