// String routines every layer uses to take texts apart and put them together: tokens and
// lines, quoting, replacement, hexadecimal, binary-coded decimal and Base64, and numbers at
// the front of a text. The `QString&` parameters are the system's in-out texts: the routine
// returns the part it takes and leaves the rest in the argument.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "foundation/FormatSettings.h"

// Cuts the leading number off `text` and returns it: digits, a '+' or '-' in the first
// position, one decimal separator of `settings`, one exponent letter 'E' or 'e' and a sign
// directly after it. It stops at the first other character and leaves the rest in `text`.
QString LeadingNumberText(QString& text, const TFormatSettings& settings = LocalFormat());
// The leading number converted; a prefix that is no number raises
// "'<prefix>' is not a valid floating point value" / "... integer value".
double LeadingFloat(QString& text, const TFormatSettings& settings = LocalFormat());
int LeadingInt(QString& text, const TFormatSettings& settings = LocalFormat());

// Whether the text converts to a number in the given format (the local one unless given).
bool IsFloatText(const QString& text, const TFormatSettings& settings = LocalFormat());

// Binary-coded decimal: high nibble tens, low nibble units (values 0..99).
int BinaryCodedDecimalToInt(quint8 value);
quint8 IntToBinaryCodedDecimal(int value);

// The blanks that separate words in the texts the system reads: space, tab, CR and LF (not the
// other characters QChar::isSpace counts).
constexpr bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Drops leading CR and LF characters from `text`, then returns the part before the first
// character of `delimiters` and leaves what follows it in `text` (with keepDelimiter the
// delimiter stays at its front). Without a delimiter the whole text is returned and `text`
// emptied.
QString GetToken(QString& text, const QString& delimiters, bool keepDelimiter = false);
QString GetTokenChar(QString& text, QChar delimiter, bool keepDelimiter = false);

// The text without everything up to and including the blank at both ends: control characters
// go too, but no other character (a no-break space stays, unlike QString::trimmed).
QString Trim(const QString& text);

// The first line of `text` up to CR or LF (CR LF counts as one break); the line and its break
// leave `text`.
QString ExtractLine(QString& text);

// The substring from the character at position `from`, counted from 1 as the system counts,
// `count` characters long; -1 means up to the end.
QString CopyFrom(const QString& text, int from, int count = -1);

// The text without any of the characters in `chars`.
QString RemoveChars(const QString& text, const QString& chars);

// For a text that starts with '"', '\'' or '{': returns the content up to the matching closing
// character ('}' for the brace) and leaves the rest after it in `text`; with
// doubledQuoteIsLiteral two quotes inside stand for one. An unterminated text gives its content
// to the end. Any other text is returned whole and `text` emptied.
QString Unquote(QString& text, bool doubledQuoteIsLiteral);

// prefix + separator + text, with text in double quotes when it contains the separator.
QString QuoteIfContains(const QString& prefix, const QString& text, QChar separator);

// One left-to-right pass: at each position the first entry of fromList that occurs there is
// replaced by the entry of toList with the same index; replaced text is not scanned again.
QString ReplaceAll(const QString& text, const QStringList& fromList, const QStringList& toList,
                   bool ignoreCase);

// Texts longer than maxLength become their first maxLength - 3 characters and "...".
QString ShortenText(const QString& text, int maxLength);

// Two upper-case hexadecimal digits per byte, separated by single blanks.
QString BytesToHex(const QByteArray& bytes);

// Hexadecimal digits (up to 64 bits, two's complement); anything else raises
// "String %s is not a valid hexadecimal number".
qint64 HexToInt64(const QString& text);

// `width` characters '0' and '1', most significant bit first.
QString BitsToText(quint64 value, int width);

// `count` random lower-case letters 'a'..'z'.
QString RandomLetters(int count);

// Whether the text is four numbers separated by '.' ("1.2.0.15").
bool IsVersionText(const QString& text);

// Sets name=value in a list of such lines; names match case-insensitively after trimming. A
// missing name is appended. An empty value takes the line out of its place and leaves "name="
// at the end of the list.
void SetNameValue(QStringList& list, const QString& name, const QString& value);

// Standard Base64 (RFC 4648 alphabet, '=' padding), one line. The decoder reads whole groups of
// four characters, ignores a shorter trailing group and does not check the alphabet.
QString Base64Encode(const QByteArray& bytes);
QByteArray Base64Decode(const QString& text);
