/*
 * Tests two families of conversions. The transport forms are fixed to en-US, with a '.' decimal
 * mark and 12-hour times. The local forms follow the TFormatSettings installed for the user. The
 * GermanMachine fixture installs German settings both as the local format and as Qt's default
 * locale, so a transport call that used either would fail. Mass text for each study kind, log
 * timestamps and the refusal of infinity and NaN are checked too.
 */
#include "foundation/NumberFormats.h"

#include <functional>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "tests/support/Errors.h"

namespace {

using testsupport::MessageOf;

// The user's machine speaks German: decimal comma, semicolon lists, dd.MM.yy dates. Qt's
// default locale follows it too, so code that wrongly reached for QLocale() would show.
class GermanMachine : public ::testing::Test {
protected:
    // Members are built before this body runs, so FSavedDefault has already copied the previous
    // default locale before setDefault replaces it; the destructor puts that saved copy back.
    GermanMachine()
        : FLocal(FormatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany))) {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~GermanMachine() override { QLocale::setDefault(FSavedDefault); }

private:
    QLocale FSavedDefault;
    LocalFormatScope FLocal;
};

// A fixed afternoon time: the hour past noon and the single-digit minute and second expose the
// 12-hour rules and zero padding. Month and day differ, so the order of date fields shows.
const TDateTime kAfternoon = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);

// German gives a two-digit year with padded day and month. US gives a 12-hour time with no hour
// padding. Finnish uses '.' between time fields and an unpadded day and month with a four-digit
// year.
TEST(FormatSettingsFromLocale, TakesTheRegionsSeparatorsAndPatterns) {
    const TFormatSettings de = FormatSettingsFromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DecimalSeparator, u',');
    EXPECT_EQ(de.ListSeparator, u';');
    EXPECT_EQ(de.DateSeparator, u'.');
    EXPECT_EQ(de.TimeSeparator, u':');
    EXPECT_EQ(DateTimeToStr(kAfternoon, de), QStringLiteral("05.03.24 14:07:09"));

    const TFormatSettings us = FormatSettingsFromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.DecimalSeparator, u'.');
    EXPECT_EQ(us.ListSeparator, u',');
    EXPECT_EQ(TimeToStr(kAfternoon, us), QStringLiteral("2:07:09 PM"));

    const TFormatSettings fi = FormatSettingsFromLocale(QLocale(QLocale::Finnish, QLocale::Finland));
    EXPECT_EQ(fi.TimeSeparator, u'.');
    EXPECT_EQ(DateTimeToStr(kAfternoon, fi), QStringLiteral("5.3.2024 14.07.09"));
}

// The time pattern ends in AMPM, which the AM and PM strings fill in, as in 2:07:09 PM.
TEST(TransportFormat, IsEnUsWithTwelveHourTimes) {
    const TFormatSettings& t = TransportFormat();
    EXPECT_EQ(t.DecimalSeparator, u'.');
    EXPECT_EQ(t.ShortDateFormat, QStringLiteral("M/d/yyyy"));
    EXPECT_EQ(t.LongTimeFormat, QStringLiteral("h:mm:ss AMPM"));
    EXPECT_EQ(t.TimeAMString, QStringLiteral("AM"));
    EXPECT_EQ(t.TimePMString, QStringLiteral("PM"));
}

// Under German settings the transport reader rejects "1,5" instead of reading a comma. Surrounding
// spaces and an exponent are accepted. The writer gives the shortest form, with an uppercase E and
// no trailing .0. Format's %e gives three exponent digits. Analogue mass keeps three decimals, so
// 28.0156 becomes 28.016.
TEST_F(GermanMachine, TransportConversionsIgnoreTheDecimalComma) {
    EXPECT_EQ(MessageOf([] { TransportStrToFloat(QStringLiteral("1,5")); }),
              QStringLiteral(
                  "TransportStrToFloat failed for 1,5\r\n\r\n'1,5' is not a valid floating point value"));
    EXPECT_EQ(TransportStrToFloat(QStringLiteral("1.5")), 1.5);
    EXPECT_EQ(TransportStrToFloat(QStringLiteral(" -2.5E-10 ")), -2.5e-10);
    EXPECT_EQ(TransportFloatToStr(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(TransportFloatToStr(1e-10), QStringLiteral("1E-10"));
    EXPECT_EQ(TransportFloatToStr(1234567.0), QStringLiteral("1234567"));
    EXPECT_EQ(TransportDateTimeToStr(kAfternoon), QStringLiteral("3/5/2024 2:07:09 PM"));
    EXPECT_EQ(MassToText(skAnalogue, 28.0156), QStringLiteral("28.016"));
    EXPECT_EQ(MassToText(skTrends, kAfternoon), QStringLiteral("3/5/2024 2:07:09 PM"));
    EXPECT_EQ(Format(QStringLiteral("%0.8e"), {1.234e-9}), QStringLiteral("1.23400000E-009"));
}

// The local reader in turn refuses '.', analogue mass gets three decimals after a comma, and
// library trends write the local short date and long time.
TEST_F(GermanMachine, LocalConversionsUseTheDecimalComma) {
    EXPECT_EQ(LocalStrToFloat(QStringLiteral("1,5")), 1.5);
    EXPECT_EQ(
        MessageOf([] { LocalStrToFloat(QStringLiteral("1.5")); }),
        QStringLiteral("LocalStrToFloat failed for 1.5\r\n\r\n'1.5' is not a valid floating point value"));
    EXPECT_EQ(LocalFloatToStr(1.5e-10), QStringLiteral("1,5E-10"));
    EXPECT_EQ(MassToLocalText(skAnalogue, 12.0), QStringLiteral("12,000"));
    EXPECT_EQ(MassToLocalText(skLibraryTrends, kAfternoon), QStringLiteral("05.03.24 14:07:09"));
}

// A date written without a time reads as midnight. Quotes are not stripped. A date kind refuses a
// plain number with the date-and-time reason, while the lead still names LocalStrToFloat.
TEST_F(GermanMachine, MassFromTextReadsLocalNumbersAndDates) {
    const struct {
        const char* Text;
        TStudyKind Kind;
        double Expected;
    } cases[] = {
        {"12,5", skHistogram, 12.5},
        {" 44 ", skAnalogue, 44},
        {"05.03.24 14:07:09", skTrends, kAfternoon},
        {"05.03.2024", skLibraryTrends, EncodeDate(2024, 3, 5)},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(MassFromText(QString::fromLatin1(c.Text), c.Kind), c.Expected) << c.Text;
    }
    EXPECT_EQ(
        MessageOf([] { MassFromText(QStringLiteral("\"12,000\""), skAnalogue); }),
        QStringLiteral("LocalStrToFloat failed for \"12,000\"\r\n\r\n'\"12,000\"' is not a valid floating "
                       "point value"));
    EXPECT_EQ(MessageOf([] { MassFromText(QStringLiteral("12,5"), skTrends); }),
              QStringLiteral("LocalStrToFloat failed for 12,5\r\n\r\n'12,5' is not a valid date and time"));
}

// A value at exactly midnight is written as the date alone; one second later shows 12:00:01 AM,
// and noon shows 12:00:00 PM. For -1.25 the fraction still counts forward as time of day: day -1
// at 0.25 of a day, which is 6:00 AM. A failed read gives only the reason, with no function-name
// lead.
TEST(TransportDateTime, RoundTripsWholeSecondsAndWritesMidnightAsTheDateAlone) {
    const struct {
        TDateTime Value;
        const char* Text;
    } cases[] = {
        {EncodeDate(2024, 3, 5), "3/5/2024"},
        {kAfternoon, "3/5/2024 2:07:09 PM"},
        {EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 1, 0), "3/5/2024 12:00:01 AM"},
        {EncodeDate(2024, 12, 31) + EncodeTime(12, 0, 0, 0), "12/31/2024 12:00:00 PM"},
        {0, "12/30/1899"},
        {-1.25, "12/29/1899 6:00:00 AM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransportDateTimeToStr(c.Value), QString::fromLatin1(c.Text));
        EXPECT_DOUBLE_EQ(TransportStrToDateTime(QString::fromLatin1(c.Text)), c.Value) << c.Text;
    }
    EXPECT_EQ(MessageOf([] { TransportStrToDateTime(QStringLiteral("5.3.2024")); }),
              QStringLiteral("'5.3.2024' is not a valid date and time"));
}

// Log text is day-month-year, with a four-digit year and a 24-hour time. The reader also takes '/'
// between date fields, '.' between time fields, unpadded fields and extra spaces; empty or blank
// text gives zero. It needs three date fields and three time fields, and passes on the integer or
// encoder message for a bad field.
TEST(LogText, WritesDayMonthYearAndReadsItBack) {
    EXPECT_EQ(DateTimeToLogText(kAfternoon), QStringLiteral("05-03-2024 14:07:09"));
    EXPECT_EQ(DateTimeToLogText(0), QStringLiteral("30-12-1899 00:00:00"));
    const struct {
        const char* Text;
        TDateTime Expected;
    } cases[] = {
        {"05-03-2024 14:07:09", kAfternoon},
        {"05/03/2024 14:07:09", kAfternoon},
        {" 5-3-2024  14:7:9 ", kAfternoon},
        {"05-03-2024 14.07.09", kAfternoon},
        {"30-12-1899 00:00:00", 0},
        {"29-12-1899 06:00:00", -1.25},
        {"", 0},
        {"   ", 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(LogTextToDateTime(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
    }
    const struct {
        const char* Text;
        const char* Message;
    } errors[] = {
        {"05-03-2024", "'05-03-2024' is not a valid date and time"},
        {"05-03 14:07:09", "'05-03 14:07:09' is not a valid date and time"},
        {"05-03-2024 14:07", "'05-03-2024 14:07' is not a valid date and time"},
        {"aa-03-2024 14:07:09", "'aa' is not a valid integer value"},
        {"32-01-2024 00:00:00", "Invalid argument to date encode"},
        {"05-03-2024 24:00:00", "Invalid argument to time encode"},
    };
    for (const auto& e : errors) {
        EXPECT_EQ(MessageOf([&] { LogTextToDateTime(QString::fromLatin1(e.Text)); }),
                  QString::fromLatin1(e.Message));
    }
}

// German settings do not change the log form's separators.
TEST_F(GermanMachine, LogTextKeepsColonsWhateverTheRegion) {
    EXPECT_EQ(DateTimeToLogText(kAfternoon), QStringLiteral("05-03-2024 14:07:09"));
}

// What is read back from files and peers must be a finite number: an infinite intensity or a
// mass that is not a number would pass every later check and spoil what is drawn and saved.
TEST(NumberFormats, ReadersRefuseInfinityAndNotANumber) {
    // Each spelling, in any case and with or without a sign, must fail in all three strict readers
    // with the usual message; the lenient LocalTextToFloat gives 0 instead of raising.
    for (const char* text : {"NAN", "nan", "INF", "+INF", "-INF", "inf"}) {
        const QString value = QString::fromLatin1(text);
        const QString reason = QStringLiteral("\r\n\r\n'%1' is not a valid floating point value").arg(value);
        EXPECT_EQ(MessageOf([&] { TransportStrToFloat(value); }),
                  QStringLiteral("TransportStrToFloat failed for ") + value + reason);
        EXPECT_EQ(MessageOf([&] { LocalStrToFloat(value); }),
                  QStringLiteral("LocalStrToFloat failed for ") + value + reason);
        EXPECT_EQ(MessageOf([&] { MassFromText(value, skAnalogue); }),
                  QStringLiteral("LocalStrToFloat failed for ") + value + reason);
        EXPECT_EQ(LocalTextToFloat(value), 0) << text;
    }
}

// Either ',' or '.' is taken as the decimal mark whatever the locale, so en_US reads -2,5E3 as
// -2500. Text that is not a single number, like 1.5.2 or an empty string, gives 0. Each case
// installs its locale only for that loop pass.
TEST(LocalTextToFloat, TakesEitherDecimalMarkAndGivesZeroForNonNumbers) {
    const struct {
        const char* Locale;
        const char* Text;
        double Expected;
    } cases[] = {
        {"de_DE", "1.5", 1.5}, {"de_DE", "1,5", 1.5}, {"de_DE", "abc", 0},        {"de_DE", "", 0},
        {"en_US", "1,5", 1.5}, {"en_US", "1.5", 1.5}, {"en_US", "-2,5E3", -2500}, {"en_US", "1.5.2", 0},
    };
    for (const auto& c : cases) {
        const LocalFormatScope local(FormatSettingsFromLocale(QLocale(QString::fromLatin1(c.Locale))));
        EXPECT_EQ(LocalTextToFloat(QString::fromLatin1(c.Text)), c.Expected) << c.Locale << " " << c.Text;
    }
}

}  // namespace
