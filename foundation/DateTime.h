// The system's date-time value: a double counting days since 1899-12-30, the fraction
// being the time of day. Negative values count days before that date; their fraction is
// still the time of day forward from midnight (-1.25 is 1899-12-29 06:00), as the system
// has always stored them.
#pragma once

#include <QDateTime>

using TDateTime = double;

// Days between 0001-01-01 and 1899-12-30 (the day before day 1 of the proleptic calendar).
inline constexpr int DateDelta = 693594;
inline constexpr int MSecsPerDay = 86400000;
// A TDateTime difference times these gives minutes or seconds. They are doubles so that a
// whole count divided by them stays a fraction of a day.
inline constexpr double MinsPerDay = 24.0 * 60.0;
inline constexpr double SecsPerDay = MinsPerDay * 60.0;

bool IsLeapYear(int Year);
int DaysInMonth(int Year, int Month);

// Raise "Invalid argument to date encode" / "Invalid argument to time encode" on values
// outside 1..9999, 1..12, 1..days of the month, and 0..23, 0..59, 0..59, 0..999.
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);

// Joins a whole-day value and a time of day so that a negative day keeps the time forward.
TDateTime ComposeDateTime(TDateTime Date, TDateTime Time);

// A value outside the calendar (before year 1, after 9999, not finite) decodes as 1899-12-30
// 00:00:00.000 so display code never fails on a corrupt value.
void DecodeDate(TDateTime DateTime, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime DateTime, int& Hour, int& Min, int& Sec, int& MSec);
void DecodeDateTime(TDateTime DateTime, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec,
                    int& MSec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime DateTime);

TDateTime Now();
TDateTime Date();

// Both sides are local time, as the system's clock values are.
QDateTime DateTimeToQDateTime(TDateTime DateTime);
TDateTime QDateTimeToDateTime(const QDateTime& DateTime);
