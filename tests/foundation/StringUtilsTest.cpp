/*
 * Checks the text helpers that parse numbers, tokens, lines and quoted values off the front of a
 * string, and the converters for hex, binary coded decimal, Base64 and bit strings. Most tests are
 * tables of cases run in a loop. The parsing helpers take the string by reference and leave only
 * the unread rest in it, so each case checks both the returned piece and what remains.
 * SCOPED_TRACE labels a failure with the input that caused it.
 */
#include "foundation/StringUtils.h"

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "tests/support/Errors.h"

using testsupport::MessageOf;

// The number may have a leading sign, digits, at most one decimal separator, and one exponent with
// its own sign. Parsing stops at the first character that breaks this, so "1.2.3" gives "1.2" and
// "5-3" gives "5". A leading blank is not skipped and gives an empty number.
TEST(StringUtils, LeadingNumberTextTakesSignDigitsOneSeparatorAndOneExponent) {
    // A copy of the transport format with a comma separator, to show the separator comes from the
    // settings: "3,25" splits after the 3 under the transport format.
    TFormatSettings comma = TransportFormat();
    comma.DecimalSeparator = u',';
    struct Case {
        QString text;
        const TFormatSettings& settings;
        QString number;
        QString rest;
    };
    const Case cases[] = {
        {"12.5abc", TransportFormat(), "12.5", "abc"},
        {"-1.5E-3 x", TransportFormat(), "-1.5E-3", " x"},
        {"+7e+2rest", TransportFormat(), "+7e+2", "rest"},
        {"1.2.3", TransportFormat(), "1.2", ".3"},
        {"1e5e6", TransportFormat(), "1e5", "e6"},
        {"5-3", TransportFormat(), "5", "-3"},
        {" 5", TransportFormat(), "", " 5"},
        {"abc", TransportFormat(), "", "abc"},
        {"3,25;x", comma, "3,25", ";x"},
        {"3,25", TransportFormat(), "3", ",25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The helper shortens its argument in place, so each case works on a copy and leaves the
        // table untouched.
        QString text = c.text;
        EXPECT_EQ(LeadingNumberText(text, c.settings), c.number);
        EXPECT_EQ(text, c.rest);
    }
}

// Without explicit settings these helpers use the local format, which LocalFormatScope replaces
// with the comma format until the end of the test.
TEST(StringUtils, LeadingFloatAndIntConvertThePrefixInTheLocalFormatUnlessGiven) {
    TFormatSettings comma = TransportFormat();
    comma.DecimalSeparator = u',';
    const LocalFormatScope local(comma);

    QString line = "1.5E2 2.5";
    // The prefix "1.5E2" is 1.5 × 10² = 150, and the blank before "2.5" is left in the rest.
    EXPECT_EQ(LeadingFloat(line, TransportFormat()), 150.0);
    EXPECT_EQ(line, " 2.5");
    line = "2,5;7";
    EXPECT_EQ(LeadingFloat(line), 2.5);
    EXPECT_EQ(line, ";7");
    line = "42 rest";
    EXPECT_EQ(LeadingInt(line), 42);
    EXPECT_EQ(line, " rest");

    line = "x";
    // The error quotes the prefix that was taken, not the whole line; "x" has no number prefix, so
    // the quotes are empty.
    EXPECT_EQ(MessageOf([&] { LeadingFloat(line); }), "'' is not a valid floating point value");
    line = "4,5";
    // With a comma separator, "4,5" is the whole numeric prefix, and it is not an integer, so
    // LeadingInt rejects it instead of returning 4.
    EXPECT_EQ(MessageOf([&] { LeadingInt(line); }), "'4,5' is not a valid integer value");

    // The single-argument form also uses the local comma format; with the transport format given,
    // "1,5" is not a float.
    EXPECT_TRUE(IsFloatText("1,5"));
    EXPECT_FALSE(IsFloatText("1,5", TransportFormat()));
    EXPECT_TRUE(IsFloatText("2.5E-3", TransportFormat()));
    EXPECT_FALSE(IsFloatText("abc"));
}

// Leading CR and LF characters are dropped first. The text is then cut at the first character that
// occurs anywhere in the delimiter set. With keep set, that delimiter stays at the start of the
// rest. Without any delimiter, the whole text is the token and the rest is empty.
TEST(StringUtils, GetTokenSplitsAtTheFirstDelimiterAfterLeadingLineBreaks) {
    struct Case {
        QString text;
        QString delimiters;
        bool keep;
        QString token;
        QString rest;
    };
    const Case cases[] = {
        {"\r\nabc;def", ";", false, "abc", "def"},
        {"\r\nabc;def", ";", true, "abc", ";def"},
        {"abc", ";", false, "abc", ""},
        {"a,b;c", ";,", false, "a", "b;c"},
        {"a,b;c", ";,", true, "a", ",b;c"},
        {"\n\r\n;x", ";", false, "", "x"},
        {" a;b", ";", false, " a", "b"},  // only CR and LF are dropped
        {"", ";", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.delimiters.toStdString());
        QString text = c.text;
        EXPECT_EQ(GetToken(text, c.delimiters, c.keep), c.token);
        EXPECT_EQ(text, c.rest);
        // GetTokenChar takes one delimiter character, so it is checked only against the cases with
        // a single delimiter and must agree with GetToken on them.
        if (c.delimiters.size() == 1) {
            QString same = c.text;
            EXPECT_EQ(GetTokenChar(same, c.delimiters[0], c.keep), c.token);
            EXPECT_EQ(same, c.rest);
        }
    }
}

// A CR LF pair counts as one break. A lone CR or LF is also a break, and a CR at the very end is
// consumed with the line.
TEST(StringUtils, ExtractLineTakesOneLineAndOneBreak) {
    struct Case {
        QString text;
        QString line;
        QString rest;
    };
    const Case cases[] = {
        {"ab\r\ncd\r\nef", "ab", "cd\r\nef"},
        {"ab\rcd", "ab", "cd"},
        {"ab\ncd", "ab", "cd"},
        {"ab\n\rcd", "ab", "\rcd"},  // LF CR is two breaks
        {"\r\nx", "", "x"},
        {"ab", "ab", ""},
        {"ab\r", "ab", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString text = c.text;
        EXPECT_EQ(ExtractLine(text), c.line);
        EXPECT_EQ(text, c.rest);
    }
}

// The first character chooses the closing mark: a double quote, a single quote, or a brace that
// closes with '}'. With doubled set, a doubled quote stands for one literal quote, so "'a''b'"
// gives "a'b". An unclosed quote takes the rest of the text. Text that does not start with a quote
// is returned whole.
TEST(StringUtils, UnquoteTakesQuotedOrBracedContent) {
    struct Case {
        QString text;
        bool doubled;
        QString result;
        QString rest;
    };
    const Case cases[] = {
        {"\"ab\"cd", false, "ab", "cd"},
        {"'a''b' x", true, "a'b", " x"},
        {"'a''b' x", false, "a", "'b' x"},
        {"\"a\"\"\"", true, "a\"", ""},
        {"{a\"b}}rest", true, "a\"b", "}rest"},  // braces are not doubled
        {"\"open", false, "open", ""},
        {"plain \"x\"", false, "plain \"x\"", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString text = c.text;
        EXPECT_EQ(Unquote(text, c.doubled), c.result);
        EXPECT_EQ(text, c.rest);
    }
}

// At each position, the entries are tried in list order, and the first one found there replaces
// its text. Scanning then resumes after the replaced text. The empty "from" entry in the last case
// leaves the text unchanged apart from removing "b".
TEST(StringUtils, ReplaceAllIsOneLeftToRightPassWithTheFirstMatchingEntry) {
    struct Case {
        QString text;
        QStringList from;
        QStringList to;
        bool ignoreCase;
        QString result;
    };
    const Case cases[] = {
        {"aXbxc", {"x"}, {"-"}, false, "aXb-c"},
        {"aXbxc", {"x"}, {"-"}, true, "a-b-c"},
        {"aaa", {"a"}, {"aa"}, false, "aaaaaa"},          // replaced text is not scanned again
        {"abc", {"ab", "abc"}, {"1", "2"}, false, "1c"},  // first entry that occurs wins
        {"abc", {"abd", "ab"}, {"1", "2"}, false, "2c"},
        {"a&b<c", {"&", "<"}, {"&amp;", "&lt;"}, false, "a&amp;b&lt;c"},
        {"abc", {"b", ""}, {}, false, "ac"},  // a missing replacement removes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ReplaceAll(c.text, c.from, c.to, c.ignoreCase), c.result);
    }
}

TEST(StringUtils, SmallTextHelpers) {
    // The result is at most 20 characters: 17 letters plus "...". Text already 20 long is kept as
    // is.
    EXPECT_EQ(ShortenText("abcdefghijklmnopqrstuvwxyz", 20), "abcdefghijklmnopq...");
    EXPECT_EQ(ShortenText("abcdefghijklmnopqrst", 20), "abcdefghijklmnopqrst");
    // The ellipsis is still added when the limit is shorter than the ellipsis itself.
    EXPECT_EQ(ShortenText("abcd", 2), "...");

    // The start is 1-based, so from position 2, three characters of "abcdef" are "bcd". Without a
    // count, the copy runs to the end.
    EXPECT_EQ(CopyFrom("abcdef", 2, 3), "bcd");
    EXPECT_EQ(CopyFrom("abcdef", 4), "def");
    EXPECT_EQ(CopyFrom("abcdef", 0, 2), "ab");
    // A start beyond the end or a negative count gives an empty string instead of failing.
    EXPECT_EQ(CopyFrom("abcdef", 10, 2), "");
    EXPECT_EQ(CopyFrom("abcdef", 2, -2), "");

    EXPECT_EQ(RemoveChars("a-b_c-", "-_"), "abc");
    // The value is appended after the separator, and it is quoted only when it contains that
    // separator.
    EXPECT_EQ(QuoteIfContains("a", "b;c", u';'), "a;\"b;c\"");
    EXPECT_EQ(QuoteIfContains("a", "b,c", u';'), "a;b,c");

    // Each byte becomes two upper-case hex digits, with bytes separated by one blank.
    EXPECT_EQ(BytesToHex(QByteArray("\x00\xAB\x5F", 3)), "00 AB 5F");
    EXPECT_EQ(BytesToHex({}), "");

    // The lowest bits are written most significant first, padded with zeros to the requested
    // width: 5 in 4 bits is "0101".
    EXPECT_EQ(BitsToText(5, 4), "0101");
    EXPECT_EQ(BitsToText(0x8000000000000001ULL, 64), "1" + QString(62, u'0') + "1");
    // A width over 64 keeps padding with zeros, so 66 bits give 65 zeros and a final one.
    EXPECT_EQ(BitsToText(1, 66), QString(65, u'0') + "1");
    EXPECT_EQ(BitsToText(3, 0), "");

    const QString letters = RandomLetters(10);
    EXPECT_EQ(letters.size(), 10);
    EXPECT_TRUE(std::all_of(letters.begin(), letters.end(), [](QChar c) { return c >= u'a' && c <= u'z'; }));
    // Two draws of 10 letters are expected to differ; they match with a chance of only 26^-10.
    EXPECT_NE(RandomLetters(10), letters);
}

TEST(StringUtils, BinaryCodedDecimalBothWays) {
    // The high nibble is the tens digit and the low nibble the units, so 0x42 is 42. Both
    // directions are checked with the same pairs.
    const std::pair<quint8, int> cases[] = {{0x00, 0}, {0x09, 9}, {0x10, 10}, {0x42, 42}, {0x99, 99}};
    for (const auto& [bcd, value] : cases) {
        EXPECT_EQ(BinaryCodedDecimalToInt(bcd), value);
        EXPECT_EQ(IntToBinaryCodedDecimal(value), bcd);
    }
}

TEST(StringUtils, HexToInt64AcceptsUpToSixtyFourBitsOfHexDigits) {
    // Leading zeros do not count toward the 16-digit limit. Sixteen F digits wrap to -1 in the
    // signed result.
    const std::pair<QString, qint64> values[] = {
        {"ff", 255},
        {"7FFFFFFFFFFFFFFF", std::numeric_limits<qint64>::max()},
        {"FFFFFFFFFFFFFFFF", -1},
        {"00000000000000000001", 1},
    };
    for (const auto& [text, value] : values) {
        EXPECT_EQ(HexToInt64(text), value) << text.toStdString();
    }
    // An empty string, a non-hex digit, a "0x" prefix, a trailing blank and 17 significant digits
    // are all rejected with the text quoted in the message.
    for (const QString text : {"", "12G", "0x10", "1 ", "10000000000000000"}) {
        EXPECT_EQ(MessageOf([&] { HexToInt64(text); }),
                  "String " + text + " is not a valid hexadecimal number");
    }
}

// Exactly four dot-separated numbers are required, with no empty part, letters or surrounding
// blanks.
TEST(StringUtils, IsVersionTextWantsFourNumbers) {
    EXPECT_TRUE(IsVersionText("1.2.0.15"));
    for (const QString text : {"1.2.3", "1.2.3.4.5", "1..3.4", "1.2.3.x", " 1.2.3.4", ""}) {
        EXPECT_FALSE(IsVersionText(text)) << text.toStdString();
    }
}

// Names match case-insensitively. A replaced entry is rewritten as the name passed in, then "=",
// then the value, without blanks.
TEST(StringUtils, SetNameValueReplacesAppendsAndMovesEmptiedNames) {
    QStringList list{"Host = a", "port=1", "other=2"};
    SetNameValue(list, "host", "b");
    EXPECT_EQ(list, QStringList({"host=b", "port=1", "other=2"}));
    // An empty value does not delete the entry. It moves the entry to the end as "PORT=".
    SetNameValue(list, "PORT", "");
    EXPECT_EQ(list, QStringList({"host=b", "other=2", "PORT="}));
    // A name that is not in the list is appended.
    SetNameValue(list, "new", "x");
    EXPECT_EQ(list, QStringList({"host=b", "other=2", "PORT=", "new=x"}));
}

// Each pair is checked in both directions, covering no padding, one padding character and two.
TEST(StringUtils, Base64MatchesTheStandardVectorsAndRoundTrips) {
    const std::pair<QByteArray, QString> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(Base64Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes);
    }
    // All 256 byte values make sure no byte is lost or changed in a round trip.
    QByteArray all;
    for (int i = 0; i < 256; ++i) {
        all.append(char(i));
    }
    EXPECT_EQ(Base64Decode(Base64Encode(all)), all);
}

TEST(StringUtils, Base64DecodeReadsWholeGroupsWithoutCheckingTheAlphabet) {
    // Decoding works in whole groups of four characters. "Zm9vYg==" gives "foob", and the trailing
    // "Zm" is dropped.
    EXPECT_EQ(Base64Decode("Zm9vYg==Zm"), QByteArray("foob"));
    // Three characters are less than one group, so nothing is decoded.
    EXPECT_EQ(Base64Decode("Zm9"), QByteArray());
    // Characters outside the alphabet (even outside Latin-1) count as zero bits.
    EXPECT_EQ(Base64Decode(QStringLiteral("\u4e2d!!!")), QByteArray(3, '\0'));
}

// Every character at or below U+0020 is removed from both ends, including NUL and other control
// characters. Characters above it, such as DEL and the no-break space, are kept. Inner blanks are
// never touched.
TEST(StringUtils, TrimDropsEverythingUpToTheBlankAtBothEndsAndNothingElse) {
    struct Case {
        QString text;
        QString trimmed;
    };
    const Case cases[] = {
        {"  a b  ", "a b"},
        {"\t\r\nvalue\r\n", "value"},
        {QString(QChar(0x01)) + "x" + QChar(0x1F), "x"},  // control characters go too
        {QString(QChar(0xA0)) + "x" + QChar(0xA0),
         QString(QChar(0xA0)) + "x" + QChar(0xA0)},                // no-break space stays
        {QString(QChar(0x7F)) + "x", QString(QChar(0x7F)) + "x"},  // DEL is above the blank
        {"inner  \t blanks", "inner  \t blanks"},
        {" \t\r\n ", ""},
        {"", ""},
        {QString(QChar(0)) + "z" + QChar(0), "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Trim(c.text), c.trimmed);
    }
}
