/*
 * Tests the number text functions. Format and FormatArgList fill a pattern from typed arguments,
 * FloatToStr and FloatToStrF write doubles, and StrToFloat, StrToInt and their Try forms read text
 * back. The expected texts differ from printf: exponents carry a sign and at least three digits,
 * fixed halves round away from zero, and integer width pads with blanks while precision pads with
 * zeros. Failures raise fixed English messages. Separators come from a TFormatSettings passed in
 * and otherwise default to the decimal point.
 */
#include "foundation/DelphiFormat.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "foundation/kzTypes.h"

namespace {

// One pattern, its arguments in order, and the exact text expected.
struct FormatCase {
    const char* Pattern;
    std::vector<FormatArg> Args;
    const char* Expected;
};

TEST(Format, ProducesTheSystemsTexts) {
    // 0.125 and -0.125 round outward to 0.13 and -0.13, -0.0001 at three decimals loses its minus
    // sign, and 99.995 carries into a new digit as 100.00. %n adds thousand separators. %g writes
    // large values in exponent form with no sign after E. In the mixed case 1.25f rounds up to 1.3
    // and skTrends prints its underlying value, 4.
    const FormatCase cases[] = {
        // Scientific form: mantissa, point, decimals, 'E', sign, at least three exponent digits.
        {"%e", {123.456}, "1.23456000000000E+002"},
        {"%e", {-0.00123}, "-1.23000000000000E-003"},
        {"%e", {0.0}, "0.00000000000000E+000"},
        {"%0.8e", {1.234e-9}, "1.23400000E-009"},
        {"%0.8e", {1.0}, "1.00000000E+000"},
        {"%0.8e", {0.0}, "0.00000000E+000"},
        {"%0.4e", {-6.02214076e23}, "-6.0221E+023"},
        {"%0.16e", {0.1}, "1.0000000000000001E-001"},
        {"%0.2e", {9.999}, "1.00E+001"},
        {"%1.1e", {12.0}, "1.2E+001"},
        {"%e", {1e-300}, "1.00000000000000E-300"},
        {"%e %e %e",
         {1.0, 2.5, -3e-12},
         "1.00000000000000E+000 2.50000000000000E+000 -3.00000000000000E-012"},
        // Fixed form, halves rounded away from zero on the decimal digits.
        {"%f", {12.0}, "12.00"},
        {"%.3f", {12.0}, "12.000"},
        {"%.7f", {1.1234}, "1.1234000"},
        {"%0.3f", {28.016}, "28.016"},
        {"%0.2f", {28.016}, "28.02"},
        {"%0.2f", {0.125}, "0.13"},
        {"%0.2f", {-0.125}, "-0.13"},
        {"%0.0f", {2.5}, "3"},
        {"%0.0f", {0.4}, "0"},
        {"%0.3f", {-0.0001}, "0.000"},
        {"%0.8f", {43831.5}, "43831.50000000"},
        {"%0.6f", {1e-7}, "0.000000"},
        {"%0.2f", {99.995}, "100.00"},
        {"%0.4f %d", {1.5, 3}, "1.5000 3"},
        {"ASCAN %0.3f %0.3f %0.3f %d", {1.0, 50.0, 0.1, 64}, "ASCAN 1.000 50.000 0.100 64"},
        {"%0.2f\t%0.2f\t%0.2f\r\n", {28.0, 1234.5, -17.25}, "28.00\t1234.50\t-17.25\r\n"},
        {"%n", {4552.2176}, "4,552.22"},
        {"%.0n", {-1234567.0}, "-1,234,567"},
        // General form.
        {"%g", {2.2}, "2.2"},
        {"%g", {1e20}, "1E020"},
        {"%.3g", {1234.5}, "1.23E003"},
        // Integers: width pads with blanks, precision with zeros.
        {"%d", {12}, "12"},
        {"%3d", {12}, " 12"},
        {"%-4d|", {12}, "12  |"},
        {"%3.0d", {5}, "  5"},
        {"%3.0d", {1234}, "1234"},
        {"%.3d", {5}, "005"},
        {"%.3d", {-5}, "-005"},
        {"%.5d", {12}, "00012"},
        {"%d", {qint64(-9000000000)}, "-9000000000"},
        {"%u", {-2}, "4294967294"},
        {"%u", {quint64(18446744073709551615ull)}, "18446744073709551615"},
        {"%x", {255}, "FF"},
        {"%.5x", {12}, "0000C"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {qint64(-1)}, "FFFFFFFFFFFFFFFF"},
        {"%d %d %u %d %0.1f %d",
         {qsizetype(3), short(-4), size_t(5), quint8(6), 1.25f, skTrends},
         "3 -4 5 6 1.3 4"},
        // Texts, indexes, star arguments.
        {"%d:%s", {7, "READ ELECTROMETER"}, "7:READ ELECTROMETER"},
        {">%d>%s", {42, QStringLiteral("Scanning")}, ">42>Scanning"},
        {"(%4s)", {"aa"}, "(  aa)"},
        {"(%-4s)", {"aa"}, "(aa  )"},
        {"%.3s", {"abcdef"}, "abc"},
        {"%s", {QChar(u'\u00b5')}, "\u00b5"},
        {"%s", {'x'}, "x"},
        {"%2:s %1:s %0:s", {"1st", "2nd", "3rd"}, "3rd 2nd 1st"},
        {"%1:d%0:d", {12, 13}, "1312"},
        {"%d %d %d %0:d %d", {1, 2, 3, 4}, "1 2 3 1 2"},
        {"%.*f", {5, 12.0}, "12.00000"},
        {"%*d|", {4, 7}, "   7|"},
        {"%-*d|", {4, 7}, "7   |"},
        {"%%0.%de", {4}, "%0.4e"},
        {"100%%", {}, "100%"},
        {"no specifiers", {}, "no specifiers"},
    };
    // An index such as %0: chooses the argument and sets where counting goes on, so after %0:d the
    // next %d takes argument 1 again. A star takes the width or precision from the next argument,
    // ahead of the value itself.
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatArgList(QString::fromUtf8(c.Pattern), c.Args), QString::fromUtf8(c.Expected))
            << "pattern " << c.Pattern;
    }
}

// Not-a-number and infinities print as NAN, INF and -INF whatever the form or precision.
TEST(Format, NotANumberAndInfinityHaveTheirTexts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Format(QStringLiteral("%0.3f"), {nan}), QStringLiteral("NAN"));
    EXPECT_EQ(Format(QStringLiteral("%e"), {inf}), QStringLiteral("INF"));
    EXPECT_EQ(Format(QStringLiteral("%g"), {-inf}), QStringLiteral("-INF"));
}

// The comma record changes both separators, so %n of 1234.5 gives 1.234,50. Installing the same
// record through LocalFormatScope leaves a call without settings at the decimal point.
TEST(Format, UsesTheGivenSeparatorsAndDefaultsToTheDecimalPoint) {
    TFormatSettings comma = TransportFormat();
    comma.DecimalSeparator = u',';
    comma.ThousandSeparator = u'.';
    EXPECT_EQ(Format(QStringLiteral("%0.3f"), {12.0}, comma), QStringLiteral("12,000"));
    EXPECT_EQ(Format(QStringLiteral("%0.8e"), {1.234e-9}, comma), QStringLiteral("1,23400000E-009"));
    EXPECT_EQ(Format(QStringLiteral("%n"), {1234.5}, comma), QStringLiteral("1.234,50"));
    const LocalFormatScope local(comma);
    EXPECT_EQ(Format(QStringLiteral("%0.3f"), {12.0}), QStringLiteral("12.000"));
}

// A type that does not fit the letter, an unknown letter, a trailing or bare percent, or a
// non-integer star argument gives the invalid-format message. Running out of arguments, or an
// index past them, gives the missing-argument message.
TEST(Format, WrongOrMissingArgumentsRaiseTheFixedMessages) {
    const struct {
        const char* Pattern;
        std::vector<FormatArg> Args;
        const char* Message;
    } cases[] = {
        {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
        {"%0.2f", {1}, "Format '%0.2f' invalid or incompatible with argument"},
        {"%s", {3}, "Format '%s' invalid or incompatible with argument"},
        {"%x", {"FF"}, "Format '%x' invalid or incompatible with argument"},
        {"%.*f", {"5", 1.0}, "Format '%.*f' invalid or incompatible with argument"},
        {"%y", {1}, "Format '%y' invalid or incompatible with argument"},
        {"50%", {}, "Format '50%' invalid or incompatible with argument"},
        {"%5", {1}, "Format '%5' invalid or incompatible with argument"},
        {"%d %d", {1}, "No argument for format '%d %d'"},
        {"%3:d", {1, 2}, "No argument for format '%3:d'"},
    };
    for (const auto& c : cases) {
        try {
            FormatArgList(QString::fromUtf8(c.Pattern), c.Args);
            ADD_FAILURE() << "no error for " << c.Pattern;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
        }
    }
}

// Keeps up to 15 significant digits. Values of 1e15 and above, or below 1e-4, switch to exponent
// form with no plus sign and no padding. 9.9999999999999995e14 rounds at 15 digits into 1E15, and
// the smallest subnormal keeps its 15 digits.
TEST(FloatToStr, SwitchesToTheExponentFormAtTheDelphiBoundaries) {
    const struct {
        double Value;
        const char* Expected;
    } cases[] = {
        {0.0, "0"},
        {-1.5, "-1.5"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {999999999999999.0, "999999999999999"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {1234567890123456.123, "1.23456789012346E15"},
        {1234567890.123456789, "1234567890.12346"},
        {0.001, "0.001"},
        {0.0001, "0.0001"},
        {0.00009999, "9.999E-5"},
        {0.00001, "1E-5"},
        {0.0000442615029219009, "4.42615029219009E-5"},
        {0.000442615029219009, "0.000442615029219009"},
        {1e100, "1E100"},
        {-2.5e-10, "-2.5E-10"},
        {1.7976931348623157e308, "1.79769313486232E308"},
        {5e-324, "4.94065645841247E-324"},
        {9.9999999999999995e14, "1E15"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToStr(c.Value), QString::fromLatin1(c.Expected)) << c.Expected;
    }
}

// With ffFixed, a value whose integer digits exceed the precision falls back to the general form,
// so 12345.678 at precision 4 becomes 1.235E4. 1234.5678 fits, is rounded to 4 digits as 1235, and
// then gets two zero decimals. With ffExponent the last argument sets the exponent digits, as in
// E+02.
TEST(FloatToStrF, FixedFallsBackToTheGeneralFormBeyondItsPrecision) {
    EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 4, 2), QStringLiteral("1235.00"));
    EXPECT_EQ(FloatToStrF(1234.5678, ffFixed, 18, 2), QStringLiteral("1234.57"));
    EXPECT_EQ(FloatToStrF(12345.678, ffFixed, 4, 2), QStringLiteral("1.235E4"));
    EXPECT_EQ(FloatToStrF(123.456, ffExponent, 6, 2), QStringLiteral("1.23456E+02"));
    EXPECT_EQ(FloatToStrF(0.00123, ffGeneral, 3, 2), QStringLiteral("0.00123"));
    EXPECT_EQ(FloatToStrF(0.0000123, ffGeneral, 3, 2), QStringLiteral("1.23E-05"));
}

// Accepted: surrounding whitespace, a leading plus, a missing integer or fraction part, and a
// value that underflows to zero. Refused: commas, inner spaces, hex, trailing text, an incomplete
// exponent, and a value past the double range.
TEST(StrToFloat, AcceptsDelphiNumbersOnly) {
    const struct {
        const char* Text;
        double Expected;
    } valid[] = {
        {"1.5", 1.5},  {" 1.5 ", 1.5}, {"\t-2.5e-3", -2.5e-3},
        {"1E3", 1000}, {"+3", 3},      {".5", 0.5},
        {"1.", 1},     {"1e-400", 0},  {"-0", 0},
        {"0.1", 0.1},  {"1e+2", 100},  {"123456789012345678901234567890", 123456789012345678901234567890.0},
    };
    for (const auto& c : valid) {
        double value = -1;
        EXPECT_TRUE(TryStrToFloat(QString::fromLatin1(c.Text), value)) << c.Text;
        EXPECT_EQ(value, c.Expected) << c.Text;
    }
    const char* invalid[] = {"",    " ",     "1,5",  "1.5.2",   "1 000", "abc",  "1e",  "1e+",
                             "--1", "1e999", "0x10", "1,000.5", "$10",   "1.5x", "- 1", "e5"};
    for (const char* text : invalid) {
        double value = 0;
        EXPECT_FALSE(TryStrToFloat(QString::fromLatin1(text), value)) << text;
    }
}

// %0.16e gives 17 significant digits, enough for every double to read back exactly, infinity
// included. FloatToStr's text for NaN also reads back as NaN.
TEST(StrToFloat, ReadsBackEveryTextTheConversionsWrite) {
    const double values[] = {0.0,       1.5,           -2.5e-10,
                             1.0 / 3.0, 6.02214076e23, 1.7976931348623157e308,
                             5e-324,    12.345,        std::numeric_limits<double>::infinity()};
    for (const double v : values) {
        EXPECT_EQ(StrToFloat(Format(QStringLiteral("%0.16e"), {v})), v) << v;
    }
    // The general form keeps 15 digits: it reads back to within the 15th digit.
    for (const double v : {1.5, -2.5e-10, 1.0 / 3.0, 6.02214076e23, 5e-324, 12.345}) {
        const double general = StrToFloat(FloatToStr(v));
        EXPECT_TRUE(general == v || std::fabs(general - v) <= std::fabs(v) * 1e-14) << v;
    }
    EXPECT_TRUE(std::isnan(StrToFloat(FloatToStr(std::numeric_limits<double>::quiet_NaN()))));
}

TEST(StrToFloat, RaisesTheDelphiMessage) {
    try {
        StrToFloat(QStringLiteral("1,5"));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'1,5' is not a valid floating point value"));
    }
}

// Hex may be written with $ or 0x. $FFFFFFFF reads as -1 because its 32 bits are taken as a signed
// int. A decimal beyond the int range, nine hex digits and trailing whitespace all fail, while
// leading whitespace is accepted.
TEST(StrToInt, AcceptsDecimalAndHexadecimal) {
    const struct {
        const char* Text;
        int Expected;
    } valid[] = {{"12", 12},
                 {"  12", 12},
                 {"-7", -7},
                 {"+7", 7},
                 {"$FF", 255},
                 {"0x10", 16},
                 {"$FFFFFFFF", -1},
                 {"2147483647", 2147483647},
                 {"-2147483648", std::numeric_limits<int>::min()}};
    for (const auto& c : valid) {
        EXPECT_EQ(StrToInt(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
    }
    const char* invalid[] = {"", "12 ", "1.0", "2147483648", "abc", "$", "0x", "$1FFFFFFFF", "1e3"};
    for (const char* text : invalid) {
        int value = 0;
        EXPECT_FALSE(TryStrToInt(QString::fromLatin1(text), value)) << text;
    }
    try {
        StrToInt(QStringLiteral("aa"));
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'aa' is not a valid integer value"));
    }
    EXPECT_EQ(StrToInt64(QStringLiteral("-9000000000")), qint64(-9000000000));
}

// The digit count is a minimum width. A negative int shows all 8 hex digits of its 32-bit pattern,
// and a negative qint64 all 16.
TEST(IntToHex, PadsAndShowsNegativeValuesAsTheirPattern) {
    EXPECT_EQ(IntToHex(0x1A, 2), QStringLiteral("1A"));
    EXPECT_EQ(IntToHex(5, 2), QStringLiteral("05"));
    EXPECT_EQ(IntToHex(-1, 2), QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(IntToHex(qint64(-1), 4), QStringLiteral("FFFFFFFFFFFFFFFF"));
}

}  // namespace
