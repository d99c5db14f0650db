/*
 * Tests the binary stream helpers on QBuffer devices. Integers, words and booleans are written
 * little-endian. Strings are a length prefix followed by UTF-16LE units. ANSI and UTF-8 strings
 * can carry an optional 4-byte byte count. Lines end at CR. Each reader takes a flag: with true, a
 * value cut short raises a fixed EOF message; with false, the reader returns whatever bytes are
 * there.
 */
#include "foundation/Streams.h"

#include <functional>

#include <QBuffer>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "tests/support/Bytes.h"
#include "tests/support/Errors.h"

namespace {

using testsupport::Bytes;
using testsupport::MessageOf;
using testsupport::Written;

// A device that holds `data` for reading.
struct Reader {
    // Declared before buffer so it is built first and destroyed last, since the buffer reads
    // through a pointer to it.
    QByteArray bytes;
    QBuffer buffer;
    explicit Reader(const QByteArray& data)
        : bytes(data)
        , buffer(&bytes) {
        buffer.open(QIODevice::ReadOnly);
    }
};

}  // namespace

// -2 in two's complement is FE FF FF FF, 0x12345678 is stored lowest byte first, a word takes two
// bytes, and a bool takes one byte, 1 or 0.
TEST(Streams, NumbersAreLittleEndianAndRoundTrip) {
    const QByteArray bytes = Written([](QIODevice& s) {
        StreamWriteInteger(s, -2);
        StreamWriteInteger(s, 0x12345678);
        StreamWriteWord(s, 0xBEEF);
        StreamWriteBool(s, true);
        StreamWriteBool(s, false);
    });
    EXPECT_EQ(bytes, Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 1, 0}));

    Reader r(bytes);
    EXPECT_EQ(StreamReadInteger(r.buffer, true), -2);
    EXPECT_EQ(StreamReadInteger(r.buffer, true), 0x12345678);
    EXPECT_EQ(StreamReadWord(r.buffer, true), 0xBEEF);
    EXPECT_TRUE(StreamReadBool(r.buffer, true));
    EXPECT_FALSE(StreamReadBool(r.buffer, true));
}

// Lengths 0 to 254 take one prefix byte. 255 is an escape followed by a 4-byte little-endian
// count: 70000 is 0x00011170, which gives FF 70 11 01 00. The body is two bytes per character.
TEST(Streams, StringLengthPrefixIsOneByteBelow255AndEscapedFrom255On) {
    struct Case {
        int length;
        QByteArray prefix;
    };
    const Case cases[] = {
        {0, Bytes({0})},
        {1, Bytes({1})},
        {254, Bytes({254})},
        {255, Bytes({255, 255, 0, 0, 0})},
        {70000, Bytes({255, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        QString text;
        for (int i = 0; i < c.length; ++i) {
            // Mixes a Latin-1 letter, a character beyond Latin-1 and plain ASCII, so the count is
            // in UTF-16 units and not in bytes.
            text.append(QChar(i % 3 == 0 ? u'\u00e9' : (i % 3 == 1 ? u'\u4e2d' : u'x')));
        }
        const QByteArray bytes = Written([&](QIODevice& s) { StreamWriteString(s, text); });
        EXPECT_EQ(bytes.left(c.prefix.size()), c.prefix);
        EXPECT_EQ(bytes.size(), c.prefix.size() + 2 * c.length);
        Reader r(bytes);
        EXPECT_EQ(StreamReadString(r.buffer, true), text);
        EXPECT_TRUE(r.buffer.atEnd());
    }
}

TEST(Streams, StringUnitsAreUtf16LittleEndian) {
    EXPECT_EQ(Written([](QIODevice& s) { StreamWriteString(s, QStringLiteral("A\u20ac")); }),
              Bytes({2, 0x41, 0x00, 0xAC, 0x20}));
}

// Every reader must raise when the bytes end in the middle of a value; the word reader reports the
// integer reader's message and the UTF-8 reader the string one. A negative or huge escaped length
// must also end in EOF.
TEST(Streams, CheckedReadersRaiseTheirEofMessageWhenTheValueIsIncomplete) {
    const QString integerEof = QStringLiteral("Unable to execute \"StreamReadInteger\", stream EOF!");
    const QString boolEof = QStringLiteral("Unable to execute \"StreamReadBool\", stream EOF!");
    const QString stringEof = QStringLiteral("Unable to execute \"StreamReadString\", stream EOF!");
    using ReadFn = std::function<void(QIODevice&)>;
    const ReadFn readInteger = [](QIODevice& s) { StreamReadInteger(s, true); };
    const ReadFn readWord = [](QIODevice& s) { StreamReadWord(s, true); };
    const ReadFn readBool = [](QIODevice& s) { StreamReadBool(s, true); };
    const ReadFn readString = [](QIODevice& s) { StreamReadString(s, true); };
    const ReadFn readUtf8 = [](QIODevice& s) { StreamReadUtf8(s, true); };
    struct Case {
        const char* name;
        QByteArray bytes;
        ReadFn read;
        QString message;
    };
    const Case cases[] = {
        {"integer, empty", {}, readInteger, integerEof},
        {"integer, one byte", Bytes({1}), readInteger, integerEof},
        {"integer, three bytes", Bytes({1, 2, 3}), readInteger, integerEof},
        {"word, one byte", Bytes({1}), readWord, integerEof},
        {"bool, empty", {}, readBool, boolEof},
        {"string, empty", {}, readString, stringEof},
        {"string, fewer units than announced", Bytes({3, 0x41, 0, 0x42, 0}), readString, stringEof},
        {"string, odd byte short", Bytes({1, 0x41}), readString, stringEof},
        {"string, escaped length cut", Bytes({255, 0, 1}), readString, stringEof},
        {"string, negative escaped length", Bytes({255, 0xFF, 0xFF, 0xFF, 0xFF}), readString, stringEof},
        {"string, forged huge length", Bytes({255, 0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0}), readString, stringEof},
        {"utf8, fewer bytes than announced", Bytes({4, 'a', 'b'}), readUtf8, stringEof},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.bytes);
        EXPECT_EQ(MessageOf([&] { c.read(r.buffer); }), c.message);
    }
}

// 2A 00 00 00 is 42, 07 00 is 7, 01 is true and the last 00 is an empty string, so all eight bytes
// are used without reaching EOF.
TEST(Streams, ValuesThatEndTheStreamExactlyAreNotEof) {
    // An empty string is one byte: the last byte of a stream may be one.
    Reader r(Bytes({0x2A, 0, 0, 0, 0x07, 0, 1, 0}));
    EXPECT_EQ(StreamReadInteger(r.buffer, true), 42);
    EXPECT_EQ(StreamReadWord(r.buffer, true), 7);
    EXPECT_TRUE(StreamReadBool(r.buffer, true));
    EXPECT_EQ(StreamReadString(r.buffer, true), QString());
}

// Unchecked, 34 12 reads as 0x1234, with the missing high bytes taken as zero. A negative escaped
// length gives an empty string, and an empty device gives false and an empty string.
TEST(Streams, UncheckedShortReadsGiveWhatIsThereWithoutTrustingTheLength) {
    {
        Reader r(Bytes({0x34, 0x12}));
        EXPECT_EQ(StreamReadInteger(r.buffer, false), 0x1234);
    }
    {
        // A forged length near 2^31 must not allocate: only the two units present come back.
        Reader r(Bytes({255, 0xFF, 0xFF, 0xFF, 0x7F, 0x41, 0, 0x42, 0, 0x43}));
        // The odd trailing 0x43 is not a whole unit, so it is dropped.
        EXPECT_EQ(StreamReadString(r.buffer, false), QStringLiteral("AB"));
    }
    {
        Reader r(Bytes({255, 0xFF, 0xFF, 0xFF, 0x7F, 'x', 'y'}));
        EXPECT_EQ(StreamReadUtf8(r.buffer, false), QStringLiteral("xy"));
    }
    {
        Reader r(Bytes({255, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}));
        EXPECT_EQ(StreamReadString(r.buffer, false), QString());
    }
    {
        Reader r({});
        EXPECT_FALSE(StreamReadBool(r.buffer, false));
        EXPECT_EQ(StreamReadString(r.buffer, false), QString());
    }
}

// ANSI writes each character as one Latin-1 byte, and UTF-8 writes é as C3 A9. With true, a 4-byte
// little-endian count comes first; it counts bytes, not characters, so "aé" in UTF-8 counts 3.
TEST(Streams, AnsiAndUtf8WritersWithAndWithoutByteCount) {
    EXPECT_EQ(Written([](QIODevice& s) { StreamWriteAnsi(s, QStringLiteral("a\u00e9"), true); }),
              Bytes({2, 0, 0, 0, 'a', 0xE9}));
    EXPECT_EQ(Written([](QIODevice& s) { StreamWriteAnsi(s, QByteArray("ab"), false); }), QByteArray("ab"));
    EXPECT_EQ(Written([](QIODevice& s) { StreamWriteUtf8(s, QStringLiteral("a\u00e9"), true); }),
              Bytes({3, 0, 0, 0, 'a', 0xC3, 0xA9}));
    EXPECT_EQ(Written([](QIODevice& s) { StreamWriteUtf8(s, QStringLiteral("\u00e9"), false); }),
              Bytes({0xC3, 0xA9}));
}

// The UTF-8 reader takes the string prefix: 3 announces the three bytes of "aé", and FF 2C 01 00
// 00 announces 0x12C = 300 bytes.
TEST(Streams, Utf8ReaderTakesTheStringLengthPrefix) {
    QByteArray longText(300, 'q');
    Reader r(Bytes({3, 'a', 0xC3, 0xA9, 255, 0x2C, 0x01, 0, 0}) + longText);
    EXPECT_EQ(StreamReadUtf8(r.buffer, true), QStringLiteral("a\u00e9"));
    EXPECT_EQ(StreamReadUtf8(r.buffer, true), QString::fromLatin1(longText));
}

// A line stops at CR, and a following LF becomes the first character of the next line. Bytes are
// read as Latin-1, and reading at the end gives an empty string. The 16-bit reader does the same
// over UTF-16LE units.
TEST(Streams, LinesEndAtCrAndLeaveTheLfForTheNextLine) {
    {
        Reader r(QByteArray("ab\r\ncd\r\xE9x"));
        EXPECT_EQ(StreamReadLine8(r.buffer), QStringLiteral("ab"));
        EXPECT_EQ(StreamReadLine8(r.buffer), QStringLiteral("\ncd"));
        EXPECT_EQ(StreamReadLine8(r.buffer), QStringLiteral("\u00e9x"));
        EXPECT_EQ(StreamReadLine8(r.buffer), QString());
    }
    {
        Reader r(Bytes({'a', 0, 0x0D, 0, 0x0A, 0, 0xAC, 0x20, 0x0D, 0, 'z', 0, 'y'}));
        EXPECT_EQ(StreamReadLine16(r.buffer), QStringLiteral("a"));
        EXPECT_EQ(StreamReadLine16(r.buffer), QStringLiteral("\n\u20ac"));
        EXPECT_EQ(StreamReadLine16(r.buffer), QStringLiteral("z"));  // the odd last byte is no unit
    }
}

// A QBuffer that was never opened refuses writes, so the writer raises its fixed message.
TEST(Streams, WriteToADeviceThatRefusesRaises) {
    QBuffer closed;
    EXPECT_EQ(MessageOf([&] { StreamWriteInteger(closed, 1); }), QStringLiteral("Stream write error"));
}
