// The reading texts of the study file are written and read without the general routines, for
// speed; they must give exactly what Format and TransportStrToFloat give.
#include "data/StudyNumbers.h"

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/NumberFormats.h"
#include "tests/support/Bytes.h"
#include "tests/support/Errors.h"

namespace {

using testsupport::MessageOf;
using testsupport::Utf16Le;

using namespace studynumbers;

// Takes a copy of the text the fast routines return, so each comparison owns its characters
// whatever buffer the returned view refers to.
std::string Fast(std::string_view text) {
    return std::string(text);
}

// Runs the general Format with the one double as its only argument and turns the result into a
// std::string, so it compares directly with Fast's copy.
std::string General(const char* format, double value) {
    return Format(QString::fromLatin1(format), {value}).toStdString();
}

// Values where rounding and digit carries are decided.
const double kEdgeValues[] = {
    0,
    -0.0,
    28.016,
    28.015,
    28.025,
    0.125,
    0.005,
    0.0049999999,
    0.995,
    9.995,
    99.995,
    999.995,
    -0.001,
    -0.005,
    -28.016,
    1e-9,
    1.234e-9,
    0.000000001234,
    1.5e-10,
    9.9999999995e-10,
    123456789012.345,
    43831.5,
    43831.123456789,
    1e14,
    -1e14,
    5e-324,
    1.7976931348623157e308,
    0.99999999995,
    2.5,
    3.5,
};

// Each edge value is checked at 2, 8 and 0 decimals. The 0-decimal case rounds to a whole number,
// so half-way values such as 2.5 and 3.5 decide the result; the streamed v names the failing
// value.
TEST(StudyNumbers, FixedTextIsFormatF) {
    char out[kTextCapacity];
    for (const double v : kEdgeValues) {
        EXPECT_EQ(Fast(FixedText(v, 2, out)), General("%0.2f", v)) << v;
        EXPECT_EQ(Fast(FixedText(v, 8, out)), General("%0.8f", v)) << v;
        EXPECT_EQ(Fast(FixedText(v, 0, out)), General("%0.0f", v)) << v;
    }
}

// Exponent form with eight digits after the point, checked over the same edge values as the fixed
// form.
TEST(StudyNumbers, ExponentTextIsFormatE) {
    char out[kTextCapacity];
    for (const double v : kEdgeValues)
        EXPECT_EQ(Fast(ExponentText(v, 8, out)), General("%0.8e", v)) << v;
}

// Magnitudes reach from well below 1e-19 up to about 1e13. For example, a mantissa of 3.7 with
// exponent -5 gives 3.7e-5. ASSERT stops at the first mismatch, so one bad value does not report
// twenty thousand failures.
TEST(StudyNumbers, AgreeWithTheGeneralRoutinesOnManyValues) {
    // A fixed seed makes every run draw the same values, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-20, 12);
    char out[kTextCapacity];
    for (int i = 0; i < 20000; ++i) {
        const double v = mantissa(random) * std::pow(10.0, exponent(random));
        ASSERT_EQ(Fast(FixedText(v, 2, out)), General("%0.2f", v)) << v;
        ASSERT_EQ(Fast(FixedText(v, 8, out)), General("%0.8f", v)) << v;
        ASSERT_EQ(Fast(ExponentText(v, 8, out)), General("%0.8e", v)) << v;
    }
}

// MassText gives 2 decimals with false and 8 with true. IntensityText gives eight digits with a
// signed three-digit exponent. NaN and infinity are checked against whatever General gives, not
// against a literal.
TEST(StudyNumbers, TheStoredReadingTexts) {
    char out[kTextCapacity];
    EXPECT_EQ(Fast(MassText(28.016, false, out)), "28.02");
    EXPECT_EQ(Fast(MassText(43831.5, true, out)), "43831.50000000");
    EXPECT_EQ(Fast(IntensityText(0.000000001234, out)), "1.23400000E-009");
    EXPECT_EQ(Fast(IntensityText(0, out)), "0.00000000E+000");
    EXPECT_EQ(Fast(IntensityText(-2.5e12, out)), "-2.50000000E+012");
    EXPECT_EQ(Fast(IntensityText(std::numeric_limits<double>::quiet_NaN(), out)), General("%0.8e", NAN));
    EXPECT_EQ(Fast(MassText(std::numeric_limits<double>::infinity(), false, out)),
              General("%0.2f", INFINITY));
}

TEST(StudyNumbers, TransportNumberIsTransportStrToFloat) {
    const char* const texts[] = {
        "28.02",
        "1.23400000E-009",
        "0",
        "-0",
        "1e5",
        "1E+5",
        "-.5",
        "5.",
        " 3.5",
        "+2",
        "NAN",
        "inf",
        "1e400",
        "1e-400",
        "",
        "abc",
        "1.5.3",
        "1e",
        "--5",
        "1-5",
        "0x10",
        "12,5",
        "1.7976931348623157e308",
        "4.9e-324",
        "00000000000000000000000000000000000000000000000000000000000000000001",
    };
    // Each text is read once by the reference routine. Its error message, or the no-error marker,
    // becomes the expected outcome for every input form.
    for (const char* text : texts) {
        const QString qtext = QString::fromLatin1(text);
        double expected = 0;
        const QString expectedError = MessageOf([&] { expected = TransportStrToFloat(qtext); });
        double fromQString = 0;
        double fromUtf16 = 0;
        double fromUtf8 = 0;
        // TransportNumber must agree through all three inputs: a QString, UTF-16LE bytes (true)
        // and UTF-8 bytes (false). Failures must carry the same message text.
        EXPECT_EQ(MessageOf([&] { fromQString = TransportNumber(qtext); }), expectedError) << text;
        EXPECT_EQ(MessageOf([&] { fromUtf16 = TransportNumber(Utf16Le(qtext), true); }), expectedError)
            << text;
        EXPECT_EQ(MessageOf([&] { fromUtf8 = TransportNumber(qtext.toUtf8(), false); }), expectedError)
            << text;
        // Values are compared only when the reference read raised nothing.
        if (expectedError == testsupport::kNothingRaised) {
            // NaN never equals itself, so only NaN-ness is compared here.
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(fromQString) && std::isnan(fromUtf16) && std::isnan(fromUtf8)) << text;
            } else {
                EXPECT_EQ(fromQString, expected) << text;
                EXPECT_EQ(fromUtf16, expected) << text;
                EXPECT_EQ(fromUtf8, expected) << text;
                // EXPECT_EQ counts -0 and 0 as equal, so the sign bit is checked on its own for
                // texts such as "-0".
                EXPECT_EQ(std::signbit(fromUtf16), std::signbit(expected)) << text;
            }
        }
    }
}

// The cases show the form changing with magnitude. Values from 0.000001 to 99.999999 get six fixed
// decimals. At 100 and above, and below 0.000001, the form becomes exponent: 0.0000001 gives
// 1.000000E-07. The same holds for negatives: -12.5 stays fixed, -150 does not.
TEST(StudyNumbers, CompositionNumbers) {
    struct {
        double Value;
        const char* Text;
    } const cases[] = {
        {0, "0.000000"},        {20, "20.000000"},        {80, "80.000000"},      {5.5, "5.500000"},
        {0.000001, "0.000001"}, {99.999999, "99.999999"}, {100, "1.000000E+02"},  {0.0000001, "1.000000E-07"},
        {-12.5, "-12.500000"},  {-150, "-1.500000E+02"},  {1e10, "1.000000E+10"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompositionNumberText(c.Value).toStdString(), c.Text) << c.Value;
        // The written text must read back within EXPECT_DOUBLE_EQ's tolerance. Six digits is exact
        // enough for every case listed.
        EXPECT_DOUBLE_EQ(TransportStrToFloat(CompositionNumberText(c.Value)), c.Value) << "reads back";
    }
}

}  // namespace
