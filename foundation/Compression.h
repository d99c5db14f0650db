// The system's compressed files: a zlib stream (RFC 1950 wrapper, 32 KiB window, memory
// level 8, default strategy) whose decompressed content is the original size as a 32-bit
// little-endian integer followed by the original bytes. Used for the head's file store,
// study files and the compressed XML form, on disk and in memory.
#pragma once

#include <QByteArray>
#include <QString>

enum TCompressionLevel { clNone, clFastest, clDefault, clMax };

// Raises "Unable to open file ..." when the source cannot be read, "Unable to create file ..."
// when dest cannot be written, "CompressFile failed for <source>\r\n\r\n<reason>" otherwise.
// dest is replaced only once it is completely written.
void CompressFile(const QString& source, const QString& dest, TCompressionLevel level);

// Writes exactly the stored number of bytes to dest, creating dest's folders. Data that is
// damaged, cut short or announces more bytes than it holds raises
// "DecompressFile failed for <source>\r\n\r\n<reason>" and leaves an existing dest untouched.
void DecompressFile(const QString& source, const QString& dest);

QByteArray CompressBytes(const QByteArray& bytes, TCompressionLevel level);

// Raises "Decompression failed\r\n\r\n<reason>" for data DecompressFile would refuse. Memory
// grows with the data actually decompressed, never with the stored length alone.
QByteArray DecompressBytes(const QByteArray& compressed);
