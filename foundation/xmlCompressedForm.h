// Layout of the compressed form (all numbers little-endian):
//   signature  four 32-bit values 0x1F1F1F1F 0x009A1D52 0x1F1F1F1F 0x009A1D52; older files
//              start with the single 32-bit value 0x0F0F0F0F instead
//   element    16-bit name code; for code 0 the name follows as a string and joins the name
//              table, and the element's code is the table's new count; then the value as a
//              string, the child elements, and the closing code (the name code | 0x8000)
//   string     a length byte, or 255 and a 32-bit length when the length is 255 or more,
//              then that many UTF-16 code units (older files: that many UTF-8 bytes)
// Internal to foundation.
#pragma once

#include <array>

#include <QtGlobal>

namespace xmlforms {

constexpr std::array<quint32, 4> kCompressedSignature = {0x1F1F1F1F, 0x009A1D52, 0x1F1F1F1F, 0x009A1D52};
constexpr quint32 kOlderCompressedSignature = 0x0F0F0F0F;
constexpr quint16 kClosingBit = 0x8000;
// Codes above this one would carry the closing bit.
constexpr int kMaxNameCode = 0x7FFF;
constexpr quint8 kLongStringEscape = 255;

}  // namespace xmlforms
