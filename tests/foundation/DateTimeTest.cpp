/*
 * Tests the date-time helpers, which store a moment as a double: the whole part counts days from
 * 1899-12-30 and the fraction is the time of day. Dates across years 1 to 9999 are encoded and
 * decoded both ways, and invalid parts must raise fixed messages. Negative values are read so that
 * the fraction still runs forward from midnight of the day given by the whole part.
 */
#include "foundation/DateTime.h"

#include <cmath>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"

namespace {

// Day 0 is 1899-12-30, so 1900-01-01 is 2 and 0001-01-01 is -693593. Each date is decoded back and
// compared as one yyyymmdd number.
TEST(DateTime, EncodesDaysSinceTheEndOf1899) {
    const struct {
        int Year, Month, Day;
        double Expected;
    } cases[] = {{1899, 12, 30, 0},  {1899, 12, 31, 1},       {1900, 1, 1, 2},
                 {1899, 12, 29, -1}, {2024, 3, 5, 45356},     {2000, 2, 29, 36585},
                 {1, 1, 1, -693593}, {9999, 12, 31, 2958465}, {1600, 3, 1, -109511}};
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.Year, c.Month, c.Day), c.Expected) << c.Year << "-" << c.Month << "-" << c.Day;
        int y = 0, m = 0, d = 0;
        DecodeDate(c.Expected, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.Year * 10000 + c.Month * 100 + c.Day) << c.Expected;
    }
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    // The last millisecond of a day stays just below 1.
    EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000.0);
}

// Rejects 29 February in a non-leap year, months 0 and 13, years outside 1 to 9999 and 31 April.
// Times are rejected when any field is one past its range or negative.
TEST(DateTime, RejectsValuesOutsideTheCalendar) {
    const int badDates[][3] = {{2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1},
                               {0, 1, 1},     {10000, 1, 1}, {2024, 4, 31}};
    for (const auto& d : badDates) {
        try {
            EncodeDate(d[0], d[1], d[2]);
            ADD_FAILURE() << d[0] << "-" << d[1] << "-" << d[2];
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid argument to date encode"));
        }
    }
    const int badTimes[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& t : badTimes) {
        try {
            EncodeTime(t[0], t[1], t[2], t[3]);
            ADD_FAILURE() << t[0] << ":" << t[1] << ":" << t[2] << "." << t[3];
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid argument to time encode"));
        }
    }
}

TEST(DateTime, NegativeValuesKeepTheTimeOfDayForward) {
    const struct {
        double Value;
        int Year, Month, Day, Hour, Min;
    } cases[] = {{-1.25, 1899, 12, 29, 6, 0},
                 {-0.5, 1899, 12, 30, 12, 0},
                 {-2.75, 1899, 12, 28, 18, 0},
                 {1.25, 1899, 12, 31, 6, 0},
                 {0.9999999999, 1899, 12, 31, 0, 0}};
    for (const auto& c : cases) {
        int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
        DecodeDateTime(c.Value, y, m, d, h, n, s, ms);
        EXPECT_EQ(QDate(y, m, d), QDate(c.Year, c.Month, c.Day)) << c.Value;
        EXPECT_EQ(QTime(h, n, s, ms), QTime(c.Hour, c.Min, 0, 0)) << c.Value;
    }
    EXPECT_EQ(ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0)), -1.25);
    EXPECT_EQ(ComposeDateTime(EncodeDate(1899, 12, 31), EncodeTime(6, 0, 0, 0)), 1.25);
    EXPECT_EQ(DayOfWeek(0), 7);                       // 1899-12-30 was a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3);  // a Tuesday
}

// Conversion uses local time, and a UTC QDateTime for the same instant converts to the same value.
// Now is only checked to lie within a minute of the clock, and Date to equal Now without its
// fraction.
TEST(DateTime, ConvertsToAndFromQDateTimeInLocalTime) {
    const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    const QDateTime q = DateTimeToQDateTime(t);
    EXPECT_EQ(q, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 45), Qt::LocalTime));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(q), t);
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(q.toUTC()), t);
    EXPECT_EQ(DateTimeToQDateTime(-1.25), QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::LocalTime));

    const QDateTime before = QDateTime::currentDateTime();
    const TDateTime now = Now();
    EXPECT_LE(std::abs(before.secsTo(DateTimeToQDateTime(now))), 60);
    EXPECT_EQ(Date(), std::trunc(Now()));
}

}  // namespace
