/*
 * Takes texts apart and puts them together. The in-out routines (LeadingNumberText, GetToken,
 * ExtractLine, Unquote) remove the part they return from the front of their argument, so repeated
 * calls walk through a text piece by piece. LeadingFloat and LeadingInt hand the cut prefix to the
 * converters of NumberText, which raise on a prefix that is no number. The remaining routines
 * convert between values and hexadecimal, binary-coded decimal, bit and Base64 texts. Base64
 * decoding uses a lookup table built at compile time from the alphabet.
 */
#include "foundation/StringUtils.h"

#include <array>

#include <QRandomGenerator>

#include "foundation/Exceptions.h"
#include "foundation/NumberText.h"

namespace {

bool IsLineBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit values of the alphabet's characters; everything else counts as 0 (the decoder does
// not check the alphabet, but it must never index outside this table).
constexpr std::array<quint8, 256> Base64Values() {
    // Zero-initialised, so every character outside the alphabet, '=' included, maps to 0.
    std::array<quint8, 256> values{};
    for (int i = 0; i < 64; ++i) {
        values[quint8(kBase64Alphabet[i])] = quint8(i);
    }
    return values;
}

quint8 Base64Value(QChar c) {
    static constexpr std::array<quint8, 256> kValues = Base64Values();
    // Characters above U+00FF also give 0 instead of indexing past the table.
    return c.unicode() < kValues.size() ? kValues[c.unicode()] : 0;
}

int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    // HexToInt64 takes -1 as a character that is no hexadecimal digit.
    return -1;
}

bool IsAsciiDigits(QStringView text) {
    // An empty field fails, so "1..2.3" is not a version.
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

QString LeadingNumberText(QString& text, const TFormatSettings& settings) {
    bool separator = false;
    bool exponent = false;
    qsizetype end = 0;
    // Example: "-1.5E+3 m" gives "-1.5E+3" and leaves " m". No order is checked, so "E5" or "."
    // alone are also cut off and only fail in the converter.
    for (; end < text.size(); ++end) {
        const QChar c = text[end];
        const bool sign = c == u'+' || c == u'-';
        if (c >= u'0' && c <= u'9') {
            continue;
        }
        // A sign counts only at position 0 or directly after the exponent letter: "1-2" stops
        // before the '-'.
        if (sign && (end == 0 || (exponent && (text[end - 1] == u'E' || text[end - 1] == u'e')))) {
            continue;
        }
        // A second separator ends the number: "1.2.3" gives "1.2" and leaves ".3".
        if (c == settings.DecimalSeparator && !separator) {
            separator = true;
            continue;
        }
        if ((c == u'E' || c == u'e') && !exponent) {
            exponent = true;
            continue;
        }
        break;
    }
    // A text that starts with no number gives an empty prefix and stays unchanged.
    const QString number = text.left(end);
    text.remove(0, end);
    return number;
}

double LeadingFloat(QString& text, const TFormatSettings& settings) {
    return StrToFloat(LeadingNumberText(text, settings), settings);
}

int LeadingInt(QString& text, const TFormatSettings& settings) {
    // The settings only shape the cut: "1.5x" cuts "1.5", which StrToInt then rejects.
    return StrToInt(LeadingNumberText(text, settings));
}

bool IsFloatText(const QString& text, const TFormatSettings& settings) {
    double value = 0;
    return TryStrToFloat(text, value, settings);
}

int BinaryCodedDecimalToInt(quint8 value) {
    // 0x42 gives 4 * 10 + 2 = 42. Nibbles are not checked, so 0x1A gives 1 * 10 + 10 = 20.
    return (value >> 4) * 10 + (value & 0x0F);
}

quint8 IntToBinaryCodedDecimal(int value) {
    // 42 gives (4 << 4) | 2 = 0x42.
    return quint8(((value / 10) << 4) | (value % 10));
}

QString GetToken(QString& text, const QString& delimiters, bool keepDelimiter) {
    qsizetype start = 0;
    // Only line breaks are skipped here, not spaces or tabs.
    while (start < text.size() && IsLineBreak(text[start])) {
        ++start;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        if (delimiters.contains(text[i])) {
            const QString token = text.mid(start, i - start);
            // With keepDelimiter, "a,b" returns "a" and leaves ",b", so the next call with the
            // same delimiters gives an empty token at once.
            text.remove(0, keepDelimiter ? i : i + 1);
            return token;
        }
    }
    const QString token = text.mid(start);
    text.clear();
    return token;
}

QString GetTokenChar(QString& text, QChar delimiter, bool keepDelimiter) {
    return GetToken(text, QString(delimiter), keepDelimiter);
}

QString Trim(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // Every character up to U+0020 counts as blank, so tabs, CR, LF and other control characters
    // go too.
    while (first < last && text[first].unicode() <= u' ') {
        ++first;
    }
    while (last > first && text[last - 1].unicode() <= u' ') {
        --last;
    }
    // An all-blank text ends with first equal to last and gives an empty text.
    return text.sliced(first, last - first);
}

QString ExtractLine(QString& text) {
    qsizetype end = 0;
    while (end < text.size() && !IsLineBreak(text[end])) {
        ++end;
    }
    const QString line = text.left(end);
    qsizetype next = end;
    if (next < text.size()) {
        // Only CR LF is one break: "a\n\rb" gives "a" and leaves "\rb", whose next call gives an
        // empty line.
        next += (text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n') ? 2 : 1;
    }
    text.remove(0, next);
    return line;
}

QString CopyFrom(const QString& text, int from, int count) {
    // -1 means up to the end; any other negative count gives an empty text.
    if (count < -1) {
        return {};
    }
    // A from of 0 or below counts as 1: CopyFrom("abcdef", 3, 2) starts at index 2 and gives "cd".
    const qsizetype start = std::max(from, 1) - 1;
    return text.mid(start, count == -1 ? -1 : qsizetype(count));
}

QString RemoveChars(const QString& text, const QString& chars) {
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (!chars.contains(c)) {
            result.append(c);
        }
    }
    return result;
}

QString Unquote(QString& text, bool doubledQuoteIsLiteral) {
    if (text.isEmpty() || !(text[0] == u'"' || text[0] == u'\'' || text[0] == u'{')) {
        const QString whole = text;
        text.clear();
        return whole;
    }
    const QChar open = text[0];
    const QChar close = open == u'{' ? QChar(u'}') : open;
    // Braces never double: "{a}}b" gives "a" and leaves "}b".
    const bool mayDouble = doubledQuoteIsLiteral && open != u'{';
    QString content;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text[i] != close) {
            content.append(text[i]);
        } else if (mayDouble && i + 1 < text.size() && text[i + 1] == close) {
            content.append(close);
            ++i;
        } else {
            text.remove(0, i + 1);
            return content;
        }
    }
    text.clear();
    return content;
}

QString QuoteIfContains(const QString& prefix, const QString& text, QChar separator) {
    if (text.contains(separator)) {
        // Example: prefix "name", text "a;b" and separator ';' give name;"a;b".
        return prefix + separator + u'"' + text + u'"';
    }
    return prefix + separator + text;
}

QString ReplaceAll(const QString& text, const QStringList& fromList, const QStringList& toList,
                   bool ignoreCase) {
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // At each position the first matching entry in list order wins, so with {"a", "ab"} the
        // text "ab" has only its "a" replaced.
        const QStringView rest = QStringView(text).mid(i);
        qsizetype matched = -1;
        for (qsizetype k = 0; k < fromList.size() && matched < 0; ++k) {
            const QString& from = fromList[k];
            // Empty entries are skipped: one would match everywhere and advance i by 0.
            if (!from.isEmpty() && rest.startsWith(from, cs)) {
                matched = k;
            }
        }
        if (matched < 0) {
            result.append(text[i]);
            ++i;
            continue;
        }
        // An entry of fromList with no partner in toList deletes what it matched.
        result.append(matched < toList.size() ? toList[matched] : QString());
        i += fromList[matched].size();
    }
    return result;
}

QString ShortenText(const QString& text, int maxLength) {
    if (text.size() <= maxLength) {
        return text;
    }
    // A maxLength of 3 or less gives just "...".
    return text.left(std::max(maxLength - 3, 0)) + QStringLiteral("...");
}

QString BytesToHex(const QByteArray& bytes) {
    // {0x0A, 0xFF} gives "0A FF".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

qint64 HexToInt64(const QString& text) {
    quint64 value = 0;
    // Counts digits from the first nonzero one, so leading zeros do not count toward the limit of
    // 16.
    int significant = 0;
    for (QChar c : text) {
        const int digit = HexDigitValue(c);
        // A 17th significant digit would shift bits out of the 64; "FFFFFFFFFFFFFFFF" still fits
        // and gives -1.
        if (digit < 0 || (significant == 16)) {
            significant = -1;
            break;
        }
        value = (value << 4) | quint64(digit);
        if (value != 0) {
            ++significant;
        }
    }
    if (text.isEmpty() || significant < 0) {
        throw Exception(QStringLiteral("String ") + text +
                        QStringLiteral(" is not a valid hexadecimal number"));
    }
    return qint64(value);
}

QString BitsToText(quint64 value, int width) {
    QString bits;
    bits.reserve(std::max(width, 0));
    for (int bit = width - 1; bit >= 0; --bit) {
        // Positions of 64 and above print '0', since shifting a 64-bit value that far is
        // undefined.
        bits.append(bit < 64 && ((value >> bit) & 1U) != 0 ? u'1' : u'0');
    }
    return bits;
}

QString RandomLetters(int count) {
    QString letters;
    letters.reserve(std::max(count, 0));
    for (int i = 0; i < count; ++i) {
        // bounded(26) gives 0..25, which maps to 'a'..'z'.
        letters.append(QChar(u'a' + QRandomGenerator::global()->bounded(26)));
    }
    return letters;
}

bool IsVersionText(const QString& text) {
    const QStringList fields = text.split(u'.');
    return fields.size() == 4 &&
           std::all_of(fields.begin(), fields.end(), [](const QString& f) { return IsAsciiDigits(f); });
}

void SetNameValue(QStringList& list, const QString& name, const QString& value) {
    // The match uses the trimmed name, but the written line keeps the name as given.
    const QString key = name.trimmed();
    const QString line = name + u'=' + value;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const qsizetype eq = list[i].indexOf(u'=');
        // Lines without '=' never match; only the first matching line is replaced or removed, and
        // later duplicates stay.
        if (eq >= 0 && QStringView(list[i]).left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            if (value.isEmpty()) {
                list.removeAt(i);
                // break rather than return, so the append below still runs.
                break;
            }
            list[i] = line;
            return;
        }
    }
    list.append(line);
}

QString Base64Encode(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray Base64Decode(const QString& text) {
    QByteArray bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (qsizetype i = 0; i + 4 <= text.size(); i += 4) {
        // Each four characters give 24 bits: "TWFu" gives 19, 22, 5 and 46, so 0x4D616E, the bytes
        // "Man".
        const quint32 group = (quint32(Base64Value(text[i])) << 18) |
                              (quint32(Base64Value(text[i + 1])) << 12) |
                              (quint32(Base64Value(text[i + 2])) << 6) | quint32(Base64Value(text[i + 3]));
        bytes.append(char(group >> 16));
        // '=' only counts as padding in the last two places of a group: "TQ==" gives one byte,
        // "M". Anywhere else it decodes as 0 bits.
        if (text[i + 2] != u'=') {
            bytes.append(char(group >> 8));
            if (text[i + 3] != u'=') {
                bytes.append(char(group));
            }
        }
    }
    return bytes;
}
