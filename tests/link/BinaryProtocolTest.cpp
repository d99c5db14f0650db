// The binary value protocol against literal byte vectors, in both directions.
#include "link/BinaryProtocol.h"

#include <functional>

#include <QByteArray>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "tests/support/Bytes.h"
#include "tests/support/Errors.h"

using testsupport::Bytes;
using testsupport::Hex;
using testsupport::MessageOf;

TEST(BinaryProtocol, VocabulariesKeepTheirOrder) {
    using namespace binaryprotocol;
    ASSERT_EQ(Verbs().size(), 10u);
    ASSERT_EQ(ParameterNames().size(), 76u);
    ASSERT_EQ(Keywords().size(), 18u);
    struct Pin {
        std::span<const char* const> list;
        int code;
        const char* entry;
    };
    const Pin pins[] = {
        {Verbs(), 1, "READ"},
        {Verbs(), 9, "WRITE"},
        {Verbs(), 10, "LOG"},
        {ParameterNames(), 1, "SOFTVER"},
        {ParameterNames(), 10, "DATETIME"},
        {ParameterNames(), 14, "FILEDIR"},
        {ParameterNames(), 25, "3REGISTERS"},
        {ParameterNames(), 38, "AMP_GAIN"},
        {ParameterNames(), 59, "FILE"},
        {ParameterNames(), 60, "CLIENT_TYPE"},
        {ParameterNames(), 75, "LOG"},
        {ParameterNames(), 76, "BURST"},
        {Keywords(), 1, "100G"},
        {Keywords(), 4, "100M"},
        {Keywords(), 16, "==="},
        {Keywords(), 17, "OK, STARTING SCAN"},
        {Keywords(), 18, "FINISHED"},
    };
    for (const Pin& p : pins) {
        EXPECT_STREQ(p.list[p.code - 1], p.entry) << p.code;
    }
    EXPECT_EQ(Escape, 0x1B);
    EXPECT_EQ(MaxMessageSize, 2048);
}

TEST(BinaryProtocol, TextToBinary) {
    struct Case {
        const char* text;
        QByteArray message;
    };
    const Case cases[] = {
        // The verb code byte 0x02 is escaped.
        {"7:SET AMP_GAIN 100M", Bytes({0x02, 0x07, 0x00, 0x1B, 0x1C, 0x00, 0x26, 0x04, 0x04, 0x00, 0x03})},
        // The first value is not a parameter name; 0x03 type bytes and values are escaped.
        {"9:ASCAN 1 3 0.5 0", Bytes({0x02, 0x09, 0x00, 0x1B, 0x1D, 0x00, 0x00, 0x1B, 0x1D, 0x01, 0x1B, 0x1D,
                                     0x1B, 0x1D, 0x05, 0x3F, 0x00, 0x00, 0x00, 0x1B, 0x1D, 0x00, 0x03})},
        {"1:SET MASS 70000",
         Bytes({0x02, 0x01, 0x00, 0x1B, 0x1C, 0x00, 0x25, 0x06, 0x00, 0x01, 0x11, 0x70, 0x03})},
        // Already wrapped in STX ... ETX.
        {"\0027:SET AMP_GAIN 100M\003",
         Bytes({0x02, 0x07, 0x00, 0x1B, 0x1C, 0x00, 0x26, 0x04, 0x04, 0x00, 0x03})},
        // Wrapped after its identifier, as the client sends every text longer than 64 characters.
        {"5:\002SET DAC_ALIGNMENT 1.0 100.0 200.0 2.0 150.0 250.0 3.0 200.0 300.0\003",
         Bytes({0x02, 0x05, 0x00, 0x1B, 0x1C, 0x00, 0x39, 0x05, 0x3F, 0x80, 0x00, 0x00, 0x05, 0x42, 0xC8,
                0x00, 0x00, 0x05, 0x43, 0x48, 0x00, 0x00, 0x05, 0x40, 0x00, 0x00, 0x00, 0x05, 0x43, 0x16,
                0x00, 0x00, 0x05, 0x43, 0x7A, 0x00, 0x00, 0x05, 0x40, 0x40, 0x00, 0x00, 0x05, 0x43, 0x48,
                0x00, 0x00, 0x05, 0x43, 0x96, 0x00, 0x00, 0x03})},
        {"13:\002READ ID\003", Bytes({0x02, 0x0D, 0x00, 0x01, 0x00, 0x1B, 0x1C, 0x03})},
        // Case is ignored for verbs, parameter names and keywords.
        {"5:read softver", Bytes({0x02, 0x05, 0x00, 0x01, 0x00, 0x01, 0x03})},
        {"5:set Emission on", Bytes({0x02, 0x05, 0x00, 0x1B, 0x1C, 0x00, 0x07, 0x04, 0x06, 0x00, 0x03})},
        {"12:READ FILEDIR", Bytes({0x02, 0x0C, 0x00, 0x01, 0x00, 0x0E, 0x03})},
        {"12:READ DATETIME", Bytes({0x02, 0x0C, 0x00, 0x01, 0x00, 0x0A, 0x03})},
        {"12:WRITE LOG", Bytes({0x02, 0x0C, 0x00, 0x09, 0x00, 0x4B, 0x03})},
        {"12:LOG BURST", Bytes({0x02, 0x0C, 0x00, 0x0A, 0x00, 0x4C, 0x03})},
        {"4:SET FLOORS_TYPE ===", Bytes({0x02, 0x04, 0x00, 0x1B, 0x1C, 0x00, 0x33, 0x04, 0x10, 0x00, 0x03})},
        // Only the identifier's low byte is sent; no second word gives code 0.
        {"300:STOP", Bytes({0x02, 0x2C, 0x00, 0x04, 0x00, 0x00, 0x03})},
        // Integer ranges, negatives as their low byte, "$" hexadecimal.
        {"1:SET DAC 255 256 65535 65536 -1",
         Bytes({0x02, 0x01, 0x00, 0x1B, 0x1C, 0x00, 0x44, 0x1B, 0x1D, 0xFF, 0x1B, 0x1C, 0x01, 0x00,
                0x1B, 0x1C, 0xFF, 0xFF, 0x06, 0x00, 0x01, 0x00, 0x00, 0x1B, 0x1D, 0xFF, 0x03})},
        {"1:SET REGISTER $1B",
         Bytes({0x02, 0x01, 0x00, 0x1B, 0x1C, 0x00, 0x10, 0x1B, 0x1D, 0x1B, 0x1E, 0x03})},
        // An exponent makes a number single precision; tabs and repeated blanks separate words.
        {"4:SET MASS_MULT\t1e-3  100.0", Bytes({0x02, 0x04, 0x00, 0x1B, 0x1C, 0x00, 0x28, 0x05, 0x3A, 0x83,
                                                0x12, 0x6F, 0x05, 0x42, 0xC8, 0x00, 0x00, 0x03})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(TextToBinary(QString::fromLatin1(c.text))), Hex(c.message)) << c.text;
    }
}

// The head takes its words wherever blanks, tabs or line ends separate them: the alignment
// tables travel as rows ending in CR LF with tabs between their columns, and the ECU line has
// runs of blanks, so both must reach the head word for word.
TEST(BinaryProtocol, RunsOfBlanksTabsAndLineEndsSeparateWords) {
    struct Case {
        const char* text;
        const char* sameAs;
    };
    const Case cases[] = {
        {"7:READ  ID", "7:READ ID"},
        {"5:SET MASS 28\n", "5:SET MASS 28"},
        {"5: SET MASS 28", "5:SET MASS 28"},
        {"6:\002SET DAC_ALIGNMENT 1.00\t2.00\t3.00\r\n===\r\n4.00\t5.00\t6.00\r\n\003",
         "6:SET DAC_ALIGNMENT 1.00 2.00 3.00 === 4.00 5.00 6.00"},
        {"8:SET ECU_RESOLUTION 1.000000 0.000000     1.000000 0.000000     2.50",
         "8:SET ECU_RESOLUTION 1.000000 0.000000 1.000000 0.000000 2.50"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(TextToBinary(QString::fromLatin1(c.text))), Hex(TextToBinary(QString::fromLatin1(c.sameAs))))
            << c.text;
    }
}

TEST(BinaryProtocol, EveryParameterNameEncodesAsItsPosition) {
    const auto names = binaryprotocol::ParameterNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Identifier 1, verb READ (0x00 0x01), then the name's code high byte first; codes 2, 3
        // and 27 are escaped.
        const int code = int(i) + 1;
        QByteArray expected = Bytes({0x02, 0x01, 0x00, 0x01, 0x00});
        expected += code == 2    ? Bytes({0x1B, 0x1C})
                    : code == 3  ? Bytes({0x1B, 0x1D})
                    : code == 27 ? Bytes({0x1B, 0x1E})
                                 : Bytes({code});
        expected += Bytes({0x03});
        EXPECT_EQ(Hex(TextToBinary(QStringLiteral("1:READ ") + QString::fromLatin1(names[i]))), Hex(expected))
            << names[i];
    }
}

TEST(BinaryProtocol, TextToBinaryFailuresNameTheCommandAsGiven) {
    const char* texts[] = {
        "FOO 1",    // no identifier
        "1:FOO 1",  // unknown verb
        "1:",       // no verb at all
        "",
        "x:READ ID",       // identifier not a number
        "1:SET MASS abc",  // neither keyword, number nor integer
        "1:SET MASS 1,5",  // not the transport number format
        "1:SET MASS 1.2.3",
        "1:SET MASS 1e39",             // beyond single precision
        "1:SET MASS 2147483648",       // beyond the integer range
        "1:SET CLIENT_TYPE TAMBERLY",  // text values cannot be sent
        "\002",                        // a lone STX (found by fuzzing)
        "\0021:FOO\003",               // wrapped text is named with its wrapping
        "1:\002FOO\003",               // also when wrapped after its identifier
    };
    for (const char* text : texts) {
        const QString command = QString::fromLatin1(text);
        EXPECT_EQ(MessageOf([&] { TextToBinary(command); }),
                  QStringLiteral("Failed to convert to binary: ") + command)
            << text;
    }
}

TEST(BinaryProtocol, BinaryToText) {
    struct Case {
        const char* name;
        QByteArray data;
        const char* text;
    };
    const Case cases[] = {
        {"success without values", Bytes({0x05, 0x00}), "5:OK"},
        {"failure with a text", Bytes({0x05, 0x0B, 0x01, 0x41, 0x42, 0x00}), "5:!AB"},
        {"status 13", Bytes({0x05, 0x0D}), "5:!"},
        {"another client", Bytes({0x05, 0x0C, 0x01, 0x31, 0x00}), "5:!#1"},
        {"client timeout", Bytes({0x05, 0x0E}), "5:!Client timeout"},
        {"unknown status adds nothing", Bytes({0x05, 0x07}), "5:"},
        {"values after success",
         Bytes({0x05, 0x00, 0x03, 0x07, 0x02, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0x04, 0x00, 0x11, 0x05, 0x3F,
                0x00, 0x00, 0x00}),
         "5:7 256 65535 OK, STARTING SCAN 0.5"},
        {"keyword high byte first", Bytes({0x08, 0x00, 0x04, 0x00, 0x06, 0x04, 0x00, 0x12}), "8:ON FINISHED"},
        {"single precision as the transport format",
         Bytes({0x01, 0x00, 0x05, 0x3D, 0xCC, 0xCC, 0xCD, 0x05, 0xC0, 0x20, 0x00, 0x00}),
         "1:0.100000001490116 -2.5"},
        {"exponent and integral singles",
         Bytes({0x01, 0x00, 0x05, 0x2E, 0xDB, 0xE6, 0xFF, 0x05, 0x4C, 0xEB, 0x79, 0xA3}),
         "1:1.00000001335143E-10 123456792"},
        {"escaped identifier and text bytes",
         Bytes({0x1B, 0x1C, 0x00, 0x01, 0x1B, 0x1E, 0x41, 0x1B, 0x1D, 0x00}),
         "2:\x1B"
         "A"},
        {"identifier above 127", Bytes({0xFF, 0x00}), "255:OK"},
        {"text is Latin-1", Bytes({0x03, 0x0B, 0x01, 0xB5, 0x41, 0x00}),
         "3:!\xB5"
         "A"},
        {"the result is trimmed", Bytes({0x05, 0x0B, 0x01, 0x20, 0x41, 0x0D, 0x0A, 0x00}), "5:! A"},
        {"an empty text value", Bytes({0x05, 0x00, 0x01, 0x00}), "5:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BinaryToText(c.data), QString::fromLatin1(c.text)) << c.name;
    }
}

TEST(BinaryProtocol, DamagedHeadMessagesAreRefusedWithoutReadingPastThem) {
    struct Case {
        QByteArray data;
        const char* error;
    };
    const Case cases[] = {
        {Bytes({0x05, 0x00, 0x1B}), "Unfinished escape sequence"},
        {Bytes({0x1B}), "Unfinished escape sequence"},
        {Bytes({0x05, 0x00, 0x1B, 0x41}), "Invalid escape sequence"},
        {Bytes({0x05, 0x00, 0x07}), "Unknown binary value type!"},
        {Bytes({0x05, 0x00, 0x00}), "Unknown binary value type!"},
        {Bytes({0x05, 0x00, 0x06, 0x00, 0x01, 0x11, 0x70}),
         "Unknown binary value type!"},  // client to head only
        {Bytes({0x05, 0x00, 0x04, 0x00, 0x00}), "Unknown binary keyword!"},
        {Bytes({0x05, 0x00, 0x04, 0x00, 0x13}), "Unknown binary keyword!"},
        {Bytes({0x05, 0x00, 0x04, 0x01, 0x01}), "Unknown binary keyword!"},
        {Bytes({0x05, 0x00, 0x01, 0x41, 0x42}), "Truncated binary value"},
        {Bytes({0x05, 0x00, 0x02, 0x01}), "Truncated binary value"},
        {Bytes({0x05, 0x00, 0x03}), "Truncated binary value"},
        {Bytes({0x05, 0x00, 0x04, 0x00}), "Truncated binary value"},
        {Bytes({0x05, 0x00, 0x05, 0x3F, 0x00, 0x00}), "Truncated binary value"},
        {Bytes({0x05, 0x00, 0x03, 0x01, 0x02}), "Truncated binary value"},
        {Bytes({0x05}), "Binary message too short"},
        {QByteArray(), "Binary message too short"},
        {Bytes({0x1B, 0x1C}), "Binary message too short"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageOf([&] { BinaryToText(c.data); }), QString::fromLatin1(c.error)) << Hex(c.data);
    }
}

TEST(BinaryProtocol, HeadMessagesLongerThanTheBufferAreRefused) {
    // Identifier, status, one text value filling the rest of the 2048 bytes.
    const QByteArray full = Bytes({0x05, 0x00, 0x01}) + QByteArray(2044, 'A') + Bytes({0x00});
    ASSERT_EQ(full.size(), 2048);
    EXPECT_EQ(BinaryToText(full), QStringLiteral("5:") + QString(2044, u'A'));

    const QByteArray tooLong = Bytes({0x05, 0x00, 0x01}) + QByteArray(2045, 'A') + Bytes({0x00});
    EXPECT_EQ(MessageOf([&] { BinaryToText(tooLong); }),
              QStringLiteral("Binary message longer than 2048 bytes"));

    // The limit counts unescaped bytes: escapes double the wire size, not the message.
    QByteArray escaped = Bytes({0x05, 0x00});
    QString expected = QStringLiteral("5:");
    for (int i = 0; i < 1023; ++i) {
        escaped += Bytes({0x1B, 0x1D, 0x1B, 0x1E});  // a byte value (type 0x03) of 0x1B
        expected += QStringLiteral("27 ");
    }
    ASSERT_EQ(escaped.size(), 2 + 4 * 1023);
    EXPECT_EQ(BinaryToText(escaped), expected.trimmed());
    EXPECT_EQ(MessageOf([&] {
                  BinaryToText(escaped + Bytes({0x1B, 0x1D}));
              }),
              QStringLiteral("Binary message longer than 2048 bytes"));
}
