/*
 * Tests the byte helpers. ByteAt and WordAt read single bytes and big-endian pairs from a byte
 * array, and any position outside the array reads as zero. TByteReader walks the bytes from a
 * start position, and each read advances it. Once any read runs past the end the reader turns
 * short and stays short, so later reads give zeros or empty values.
 */
#include "foundation/ByteReader.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/Bytes.h"

using testsupport::Bytes;
using testsupport::Hex;

TEST(ByteReader, ByteAtAndWordAtReadMissingBytesAsZeros) {
    const QByteArray data = Bytes({0x12, 0xAB, 0xFF});
    struct Case {
        qsizetype index;
        int byte;
        int word;
    };
    // WordAt takes the byte at the index as the high byte and the next one as the low byte. At
    // index 2, 0xFF and a missing byte give 0xFF00. At -1, a missing high byte and 0x12 give
    // 0x0012.
    const Case cases[] = {
        {0, 0x12, 0x12AB}, {1, 0xAB, 0xABFF}, {2, 0xFF, 0xFF00},  // low byte past the end
        {3, 0, 0},         {-1, 0, 0x0012},                       // before the start
        {1000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(ByteAt(data, c.index), c.byte);
        EXPECT_EQ(WordAt(data, c.index), c.word);
    }
    EXPECT_EQ(ByteAt(QByteArray(), 0), 0);
}

// Each case reads one record from the bytes; a read that runs past the end yields zeros or
// nothing and leaves the reader short for every read after it.
TEST(ByteReader, ReadsThatRunPastTheEndMarkTheReaderShortForGood) {
    struct Case {
        const char* name;
        QByteArray bytes;
        qsizetype start;
        std::function<std::string(TByteReader&)> read;
        std::string expected;
        bool isShort;
    };
    const auto hex = [](const QByteArray& b) { return Hex(b); };
    // A one-byte array read as a word gives 256: the 0x01 is the high byte, the missing low byte
    // reads as zero, and the reader is marked short. Four bytes read as a big-endian number give
    // 0x12345678, which is 305419896. A negative byte count also marks the reader short.
    const Case cases[] = {
        {"byte, word and bytes in order", Bytes({1, 0x02, 0x03, 'a', 'b'}), 0,
         [&](TByteReader& r) {
             const int byte = r.Byte();
             // The word after the byte 1 is 0x02 0x03 read high first: 2 * 256 + 3 = 515.
             const int word = r.Word();
             return std::to_string(byte) + " " + std::to_string(word) + " " + hex(r.Bytes(2));
         },
         "1 515 61 62", false},
        {"a start inside the bytes", Bytes({9, 9, 7}), 2,
         [](TByteReader& r) { return std::to_string(r.Byte()); }, "7", false},
        {"a start past the end", Bytes({9}), 5, [](TByteReader& r) { return std::to_string(r.Byte()); }, "0",
         true},
        {"a word with one byte left", Bytes({0x01}), 0,
         [](TByteReader& r) { return std::to_string(r.Word()); }, "256", true},
        {"four-byte number", Bytes({0x12, 0x34, 0x56, 0x78}), 0,
         [](TByteReader& r) { return std::to_string(r.BigEndian(4)); }, "305419896", false},
        {"more bytes than there are", Bytes({1, 2, 3}), 0, [&](TByteReader& r) { return hex(r.Bytes(4)); },
         "", true},
        {"a negative count", Bytes({1, 2, 3}), 0, [&](TByteReader& r) { return hex(r.Bytes(-1)); }, "", true},
        {"all bytes exactly", Bytes({1, 2, 3}), 0,
         [&](TByteReader& r) {
             const QByteArray all = r.Bytes(3);
             // Reading exactly the remaining bytes reaches the end without making the reader
             // short.
             return hex(all) + (r.AtEnd() ? " end" : "");
         },
         "01 02 03 end", false},
        {"zero-terminated texts", QByteArray("ab\0\0c\0", 6), 0,
         [](TByteReader& r) {
             // The bytes 'ab', zero, zero, 'c', zero hold three zero-terminated texts, the middle
             // one empty. A text with no closing zero gives an empty string and marks the reader
             // short.
             const std::string first = r.ZeroTerminated().toStdString();
             const std::string second = r.ZeroTerminated().toStdString();
             return first + "|" + second + "|" + r.ZeroTerminated().toStdString();
         },
         "ab||c", false},
        {"a text without its zero", QByteArray("abc"), 0,
         [](TByteReader& r) { return r.ZeroTerminated().toStdString(); }, "", true},
        {"nothing is read once short", Bytes({5, 0, 6}), 0,
         [&](TByteReader& r) {
             // Asking for four of three bytes marks the reader short. The byte and the text that
             // follow then read as 0 and empty, and AtEnd reports true.
             r.Bytes(4);
             const int byte = r.Byte();
             const std::string text = r.ZeroTerminated().toStdString();
             return std::to_string(byte) + " " + text + " " + (r.AtEnd() ? "end" : "more");
         },
         "0  end", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TByteReader reader(c.bytes, c.start);
        EXPECT_EQ(c.read(reader), c.expected);
        EXPECT_EQ(reader.Short(), c.isShort);
    }
}
