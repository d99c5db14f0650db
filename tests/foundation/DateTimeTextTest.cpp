/*
 * Tests the text side of date-times: FormatDateTime expands pattern letters and StrToDateTime
 * reads text back. Without settings, dates come out month first with slashes, and times use 12
 * hours with AM or PM. A settings record can replace the separators, and each settings record
 * built from a QLocale has to read back exactly what it writes.
 */
#include "foundation/DateTimeText.h"

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"

namespace {

// 14:07:09.045 gives a millisecond for z and zzz to show. The morning value covers hour 0, which
// prints as 12 AM.
const TDateTime kAfternoon = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
const TDateTime kMorning = EncodeDate(2024, 3, 5) + EncodeTime(0, 30, 5, 0);

// mm after an hour means minutes and otherwise the month, as 'h mm' and 'mm' alone show. 'c' and
// an empty pattern give the date plus long time and drop a zero time. Quoted text is copied
// without its letters being expanded.
TEST(FormatDateTime, ExpandsThePatternLetters) {
    const struct {
        const char* Pattern;
        TDateTime Value;
        const char* Expected;
    } cases[] = {
        {"dd-mm-yyyy hh:nn:ss", kAfternoon, "05-03-2024 14:07:09"},
        {"hh:mm:ss", kAfternoon, "14:07:09"},
        {"hh:nn:ss", kAfternoon, "14:07:09"},
        {"h mm", kAfternoon, "14 07"},
        {"mm", kAfternoon, "03"},
        {"yyyy-mm-dd", kAfternoon, "2024-03-05"},
        {"d/m/yy", kAfternoon, "5/3/24"},
        {"c", kAfternoon, "3/5/2024 2:07:09 PM"},
        {"", kAfternoon, "3/5/2024 2:07:09 PM"},
        {"c", EncodeDate(2024, 3, 5), "3/5/2024"},
        {"c", 0, "12/30/1899"},
        {"ddddd", kAfternoon, "3/5/2024"},
        {"dddddd", kAfternoon, "Tuesday, March 5, 2024"},
        {"t", kAfternoon, "2:07 PM"},
        {"tt", kAfternoon, "2:07:09 PM"},
        {"tt", kMorning, "12:30:05 AM"},
        {"h:nn am/pm", kAfternoon, "2:07 pm"},
        {"h:nn AM/PM", kMorning, "12:30 AM"},
        {"h a/p", kAfternoon, "2 p"},
        {"hh:nn ampm", kMorning, "12:30 AM"},
        {"ddd dd mmm mmmm", kAfternoon, "Tue 05 Mar March"},
        {"ss.zzz|z", kAfternoon, "09.045|45"},
        {"'Time' hh\"h\"nn", kAfternoon, "Time 14h07"},
        {"'d/m' yyyy", kAfternoon, "d/m 2024"},
        {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateTime(QString::fromLatin1(c.Pattern), c.Value), QString::fromLatin1(c.Expected))
            << "pattern " << c.Pattern;
    }
}

// Only '/' and ':' in the pattern take the record's separators; '-' is copied as written.
TEST(FormatDateTime, SlashAndColonTakeTheRecordsSeparators) {
    TFormatSettings dots = TransportFormat();
    dots.DateSeparator = u'.';
    dots.TimeSeparator = u'.';
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), kAfternoon, dots),
              QStringLiteral("05.03.2024 14.07"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd-mm-yyyy"), kAfternoon, dots), QStringLiteral("05-03-2024"));
}

// Here the short date format is 'c', so 'c' expands into itself; the call must still return rather
// than recurse without end.
TEST(FormatDateTime, APatternThatNamesItselfStops) {
    TFormatSettings looping = TransportFormat();
    looping.ShortDateFormat = QStringLiteral("c");
    looping.LongTimeFormat = QStringLiteral("tt");
    EXPECT_NO_THROW(FormatDateTime(QStringLiteral("c"), kAfternoon, looping));
}

// Extra spaces and lowercase am are accepted, seconds may be left out, and a time alone gives a
// value with a zero day part. A two-digit year 24 reads as 2024.
TEST(StrToDateTime, ReadsTheTransportLayout) {
    const struct {
        const char* Text;
        TDateTime Expected;
    } cases[] = {
        {"3/5/2024 2:07:09 PM", EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0)},
        {"3/5/2024", EncodeDate(2024, 3, 5)},
        {" 3/5/2024  12:30:05 am ", EncodeDate(2024, 3, 5) + EncodeTime(0, 30, 5, 0)},
        {"3/5/2024 14:07", EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 0, 0)},
        {"12/29/1899 6:00:00 AM", -1.25},
        {"2:07 PM", EncodeTime(14, 7, 0, 0)},
        {"3/5/24", EncodeDate(2024, 3, 5)},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(StrToDateTime(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
    }
    // 13 PM, hour 25, dashes, trailing text and a lone number all fail with the same message,
    // which quotes the text.
    const char* invalid[] = {"",
                             "13/5/2024",
                             "2/30/2024",
                             "3/5/2024 13:00:00 PM",
                             "3/5/2024 25:00",
                             "3-5-2024",
                             "3/5/2024 2:07:09 PM x",
                             "yesterday",
                             "14"};
    for (const char* text : invalid) {
        try {
            StrToDateTime(QString::fromLatin1(text));
            ADD_FAILURE() << text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("'%1' is not a valid date and time").arg(QLatin1String(text)));
        }
    }
}

// Each locale writes with its own separators and order. Reading with the same settings must give
// the exact value, including a time one second after midnight.
TEST(StrToDateTime, ReadsBackWhatEachRegionalFormatWrites) {
    const TDateTime values[] = {EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0), EncodeDate(2031, 12, 24),
                                EncodeDate(2010, 1, 2) + EncodeTime(0, 0, 1, 0)};
    for (const char* name :
         {"en_US", "de_DE", "fi_FI", "en_GB", "fr_FR", "sv_SE", "hu_HU", "zh_CN", "pt_BR"}) {
        const TFormatSettings settings = FormatSettingsFromLocale(QLocale(QString::fromLatin1(name)));
        for (const TDateTime t : values) {
            const QString text = DateTimeToStr(t, settings);
            TDateTime back = 0;
            EXPECT_TRUE(TryStrToDateTime(text, back, settings)) << name << ": " << text.toStdString();
            EXPECT_DOUBLE_EQ(back, t) << name << ": " << text.toStdString();
        }
    }
}

}  // namespace
