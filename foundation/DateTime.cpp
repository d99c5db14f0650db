/*
 * Converts between the system's day-count date-time and calendar fields by way of an ordinal day
 * number that counts 0001-01-01 as 1. Encoding builds that day number and subtracts DateDelta.
 * Decoding first runs SplitDateTime, which range-checks the value and rounds it to whole
 * milliseconds, then CivilFromDayNumber, which peels off 400-, 100-, 4- and 1-year cycles. The Qt
 * conversions pass through local time. Any value that will not decode falls back to DateDelta,
 * which is day 0.
 */
#include "foundation/DateTime.h"

#include <cmath>

#include "foundation/Exceptions.h"

namespace {

// Row 0 holds a common year and row 1 a leap year, so the table is indexed directly by the bool
// that IsLeapYear returns.
constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Day number counted from 0001-01-01 = 1, the proleptic Gregorian calendar throughout.
qint64 DayNumber(int year, int month, int day) {
    const int y = year - 1;
    // This is the number of days before January 1 of the given year. For 1899, y = 1898 gives
    // 692770 + 474 - 18 + 4 = 693230. Adding the 334 days of January to November and then 30 gives
    // 693594, which equals DateDelta.
    qint64 days = qint64(y) * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m) {
        // The leap row follows the target year, so a leap year's February adds 29 days.
        days += kMonthDays[IsLeapYear(year)][m - 1];
    }
    return days + day;
}

// Splits a value into a day number (0001-01-01 = 1) and milliseconds into that day. The
// milliseconds are rounded, and a time that rounds up to 24:00 moves to the next day.
bool SplitDateTime(TDateTime value, qint64& day, qint64& msec) {
    if (!std::isfinite(value)) {
        return false;
    }
    const double whole = std::trunc(value);
    // Outside years 1..9999 there is no calendar date to show.
    if (whole < -double(DateDelta) + 1 || whole > 2958465.0) {
        return false;
    }
    day = qint64(whole) + DateDelta;
    // The fractional part is read as a distance forward from midnight even for negative values.
    // For -1.25, whole is -1, which gives day DateDelta - 1, and msec is 0.25 × 86400000 =
    // 21600000, which is 06:00.
    msec = std::llround(std::fabs(value - whole) * MSecsPerDay);
    // For example, 0.99999999999 rounds to 86400000 milliseconds and becomes 00:00:00.000 on the
    // next day.
    if (msec >= MSecsPerDay) {
        msec -= MSecsPerDay;
        day += 1;
    }
    return day >= 1;
}

void CivilFromDayNumber(qint64 dayNumber, int& year, int& month, int& day) {
    // Count in 400-, 100-, 4- and 1-year cycles from 0001-01-01.
    qint64 d = dayNumber - 1;
    const qint64 n400 = d / 146097;
    d %= 146097;
    qint64 n100 = d / 36524;
    // n100 is 4 only on the last day of a 400-year cycle, which is a leap day in the fourth
    // century. Clamping keeps that day in year 400. For dayNumber 146097, the trace goes n100 4→3,
    // n4 24, n1 4→3, d 365, which is year 400, December 31.
    if (n100 == 4) {
        n100 = 3;
    }
    d -= n100 * 36524;
    const qint64 n4 = d / 1461;
    d %= 1461;
    qint64 n1 = d / 365;
    if (n1 == 4) {
        n1 = 3;
    }
    d -= n1 * 365;
    year = int(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
    const bool leap = IsLeapYear(year);
    month = 1;
    // Here d is the zero-based day of the year, and the loop subtracts whole months until the
    // remainder fits inside one.
    while (d >= kMonthDays[leap][month - 1]) {
        d -= kMonthDays[leap][month - 1];
        ++month;
    }
    day = int(d) + 1;
}

}  // namespace

bool IsLeapYear(int Year) {
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

// Month is not range-checked here.
int DaysInMonth(int Year, int Month) {
    return kMonthDays[IsLeapYear(Year)][Month - 1];
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date) {
    // Short-circuit evaluation matters here: DaysInMonth runs only after Year and Month have
    // passed their range checks.
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month)) {
        return false;
    }
    // For example, 2024-01-01 has day number 738886, so the result is 738886 - 693594 = 45292.
    Date = double(DayNumber(Year, Month, Day) - DateDelta);
    return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time) {
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999) {
        return false;
    }
    // For example, 12:00 gives 43200000 / 86400000 = 0.5.
    Time = double(Hour * 3600000 + Min * 60000 + Sec * 1000 + MSec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
    TDateTime result = 0;
    if (!TryEncodeDate(Year, Month, Day, result)) {
        throw Exception(QStringLiteral("Invalid argument to date encode"));
    }
    return result;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
    TDateTime result = 0;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, result)) {
        throw Exception(QStringLiteral("Invalid argument to time encode"));
    }
    return result;
}

TDateTime ComposeDateTime(TDateTime Date, TDateTime Time) {
    // For a negative date, subtracting the time gives the forward-reading form. Date -1 with Time
    // 0.25 gives -1.25, which SplitDateTime reads back as 06:00.
    return Date < 0 ? Date - Time : Date + Time;
}

void DecodeDateTime(TDateTime DateTime, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec,
                    int& MSec) {
    qint64 dayNumber = 0;
    qint64 msec = 0;
    if (!SplitDateTime(DateTime, dayNumber, msec)) {
        dayNumber = DateDelta;
        msec = 0;
    }
    CivilFromDayNumber(dayNumber, Year, Month, Day);
    // For example, msec 45296789 splits into 12, 34, 56 and 789.
    Hour = int(msec / 3600000);
    Min = int(msec / 60000 % 60);
    Sec = int(msec / 1000 % 60);
    MSec = int(msec % 1000);
}

void DecodeDate(TDateTime DateTime, int& Year, int& Month, int& Day) {
    int hour = 0, min = 0, sec = 0, msec = 0;
    DecodeDateTime(DateTime, Year, Month, Day, hour, min, sec, msec);
}

void DecodeTime(TDateTime DateTime, int& Hour, int& Min, int& Sec, int& MSec) {
    int year = 0, month = 0, day = 0;
    DecodeDateTime(DateTime, year, month, day, Hour, Min, Sec, MSec);
}

int DayOfWeek(TDateTime DateTime) {
    qint64 dayNumber = 0;
    qint64 msec = 0;
    if (!SplitDateTime(DateTime, dayNumber, msec)) {
        dayNumber = DateDelta;
    }
    // 0001-01-01 was a Monday.
    return int(dayNumber % 7) + 1;
}

TDateTime Now() {
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

TDateTime Date() {
    // Truncating the value drops the time of day, leaving today's midnight.
    return std::trunc(Now());
}

QDateTime DateTimeToQDateTime(TDateTime DateTime) {
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;
    DecodeDateTime(DateTime, year, month, day, hour, min, sec, msec);
    return QDateTime(QDate(year, month, day), QTime(hour, min, sec, msec), Qt::LocalTime);
}

TDateTime QDateTimeToDateTime(const QDateTime& DateTime) {
    const QDateTime local = DateTime.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    TDateTime datePart = 0;
    TDateTime timePart = 0;
    if (!TryEncodeDate(date.year(), date.month(), date.day(), datePart) ||
        !TryEncodeTime(time.hour(), time.minute(), time.second(), time.msec(), timePart)) {
        // If either part fails to encode, such as for a year outside 1..9999, the result is 0,
        // which is 1899-12-30 midnight.
        return 0;
    }
    return ComposeDateTime(datePart, timePart);
}
