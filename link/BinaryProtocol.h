// The binary value protocol of USB heads: the client turns each command text into a compact
// keyword-coded message for the head, and each binary answer back into the engine's reply
// text, so the rest of the client never sees the difference.
//
// Message to the head (body; multi-byte numbers high byte first unless noted):
//   identifier low byte | verb code (2) | parameter-name code (2, or 0 0) | values
// Message from the head (body):
//   identifier | status | values
// A value is a type byte and its data (see ValueType). Codes are positions in the
// vocabularies counted from 1; numbers with a fraction travel as singles, read and written
// as text in the transport number format. On the wire the body is escaped and enclosed in
// STX ... ETX:
//   0x02 -> 0x1B 0x1C,  0x03 -> 0x1B 0x1D,  0x1B -> 0x1B 0x1E
#pragma once

#include <span>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// One client command text ("7:SET AMP_GAIN 100M"; the whole text or the part after the
// identifier may be wrapped in STX ... ETX, as the client sends a long one) as the
// message for the head: STX, escaped body, ETX. Raises "Failed to convert to binary: " and
// the text as given when the text cannot be converted.
QByteArray TextToBinary(const QString& Text);

// One head message (the bytes between STX and ETX) as the engine's reply text: identifier,
// ":", status text, values separated by blanks. A damaged message raises one of
// "Unfinished escape sequence", "Invalid escape sequence", "Binary message too short",
// "Binary message longer than 2048 bytes", "Truncated binary value",
// "Unknown binary value type!", "Unknown binary keyword!".
QString BinaryToText(QByteArrayView Data);

namespace binaryprotocol {

inline constexpr char Escape = 0x1B;
// The decoder's buffer for the unescaped head message; longer messages are refused.
inline constexpr qsizetype MaxMessageSize = 2048;

enum ValueType : quint8 {
    vtText = 0x01,      // bytes up to and including 0x00; head to client only
    vtWord = 0x02,      // 2 bytes: 256..65535
    vtByte = 0x03,      // 1 byte: below 256, negatives as their low byte
    vtKeyword = 0x04,   // 2 bytes keyword code: low byte first to the head, high first from it
    vtSingle = 0x05,    // 4 bytes IEEE single precision
    vtLongWord = 0x06,  // 4 bytes: above 65535; client to head only
};

// The three vocabularies in code order (entry i has code i + 1).
std::span<const char* const> Verbs();
std::span<const char* const> ParameterNames();
std::span<const char* const> Keywords();

}  // namespace binaryprotocol
