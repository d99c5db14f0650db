// Little-endian primitives of the system's binary files and streams: 32- and 16-bit
// integers, booleans, length-prefixed UTF-16 and UTF-8 strings, raw byte strings and
// CR-terminated lines, over any QIODevice (files, buffers, sockets).
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Readers take `checkEof`: when set, a value that the stream does not hold completely raises
// "Unable to execute \"StreamReadInteger\", stream EOF!" (the 16-bit reader uses the same text),
// "... \"StreamReadBool\" ..." or "... \"StreamReadString\" ...". Without it a short read gives
// the bytes that were there, the missing ones as zero. Callers reading untrusted data pass it.
// Writers raise "Stream write error" when the device takes fewer bytes than given.

void StreamWriteInteger(QIODevice& stream, qint32 value);
qint32 StreamReadInteger(QIODevice& stream, bool checkEof);

void StreamWriteWord(QIODevice& stream, quint16 value);
quint16 StreamReadWord(QIODevice& stream, bool checkEof);

void StreamWriteBool(QIODevice& stream, bool value);
bool StreamReadBool(QIODevice& stream, bool checkEof);

// A length of one byte, or the byte 255 and a 32-bit length when the text has 255 or more
// UTF-16 units; then the units, two bytes each.
void StreamWriteString(QIODevice& stream, const QString& text);
QString StreamReadString(QIODevice& stream, bool checkEof);

// An optional 32-bit byte count, then the bytes. The text overload writes Latin-1.
void StreamWriteAnsi(QIODevice& stream, const QByteArray& bytes, bool withLength);
void StreamWriteAnsi(QIODevice& stream, const QString& text, bool withLength);

// Characters (one byte as Latin-1, or one UTF-16 unit) up to the first CR or the end of the
// stream. The CR is consumed and not returned; an LF after it starts the next line.
QString StreamReadLine8(QIODevice& stream);
QString StreamReadLine16(QIODevice& stream);

// StreamWriteUtf8 writes an optional 32-bit byte count, then UTF-8. StreamReadUtf8 reads the
// length prefix of StreamReadString, then that many bytes as UTF-8. The two are not each
// other's inverse: each serves its own file layout.
void StreamWriteUtf8(QIODevice& stream, const QString& text, bool withLength);
QString StreamReadUtf8(QIODevice& stream, bool checkEof);
