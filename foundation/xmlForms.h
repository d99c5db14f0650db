// The two encodings of an element tree, shared by the document's load and save operations.
// Internal to foundation: other code reads and writes documents through TxmlDocument.
#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVarLengthArray>

class TxmlDocument;

namespace xmlforms {

// Readers refuse deeper nesting: a hostile file must not exhaust the stack or the memory
// of the code that walks the tree afterwards.
constexpr int kMaxDepth = 1000;

// The depth the readers refuse, kMaxDepth unless lowered. A fuzz target lowers it so that its
// short inputs reach the refusal too; nothing else changes it.
int MaxDepth();
void SetMaxDepth(int depth);

QString NestingTooDeepMessage();

// Both readers fill the (cleared) root of `document` as they go, so an error leaves the part
// read so far; they return the number of bytes consumed.
qsizetype ReadText(TxmlDocument& document, QByteArrayView data);
qsizetype ReadCompressed(TxmlDocument& document, QByteArrayView data);

QByteArray WriteText(TxmlDocument& document);
QByteArray WriteCompressed(TxmlDocument& document);

// The value escaping of the text form: '<', '>' and '&' (and only their lower-case
// entities when reading), each in a single pass.
QString Escape(const QString& text);

// The text of UTF-8 bytes, or of little-endian UTF-16 code units (an odd last byte is ignored).
// Decoding never fails: the compressed writers store any code unit, a lone surrogate of a cut
// text included, and a study that could be saved must load again; a byte that is no UTF-8 (a
// Latin-1 degree sign typed into a settings file by another editor) becomes U+FFFD rather than
// costing the user the whole document.
QString DecodeText(QByteArrayView bytes, bool utf16);
// The same text decoded into `buffer`, which is reused from call to call so that a reader that
// only looks at a text (a closing tag, a value's blanks) does not allocate a string for it. The
// view is valid until the buffer's next use.
using TDecodeBuffer = QVarLengthArray<char16_t, 256>;
QStringView DecodeText(QByteArrayView bytes, bool utf16, TDecodeBuffer& buffer);
// The UTF-8 of a text as the text form stores it. A lone surrogate, which has no UTF-8 form,
// becomes U+FFFD as DecodeText would read it: Qt's own conversion writes '?', which at the
// start of a name turns "<name>" into a processing instruction and loses the element.
QByteArray EncodeUtf8(const QString& text);
QString Unescape(const QString& text);

}  // namespace xmlforms
