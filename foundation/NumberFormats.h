// The conversions every stored, sent or received number and date goes through (the
// transport format, whatever the user's regional settings), and their twins for what the
// user sees and types (the local format). The Delphi primitives they rest on (Format,
// FloatToStr, StrToFloat, FormatDateTime ...) come with this header; they default to the
// transport format too, and display code passes LocalFormat() explicitly.
#pragma once

#include <QString>

#include "foundation/DateTime.h"
#include "foundation/DelphiFormat.h"
#include "foundation/FormatSettings.h"
#include "foundation/kzTypes.h"

// Raises "TransportStrToFloat failed for <text>\r\n\r\n<reason>".
double TransportStrToFloat(const QString& Text);
// General form, 15 significant digits, decimal point.
QString TransportFloatToStr(double X);
// "M/d/yyyy h:mm:ss AM|PM"; exactly midnight is written as the date alone. Seconds are the
// finest unit the text keeps.
QString TransportDateTimeToStr(TDateTime T);
// Raises "'<text>' is not a valid date and time".
TDateTime TransportStrToDateTime(const QString& Text);

// Raises "LocalStrToFloat failed for <text>\r\n\r\n<reason>".
double LocalStrToFloat(const QString& Text);
QString LocalFloatToStr(double X);

// The x value of a stored point: a date-time for skTrends and skLibraryTrends, otherwise a
// mass written with "%0.3f". MassToText is the stored form, MassToLocalText the displayed one.
QString MassToText(TStudyKind StudyKind, double X);
QString MassToLocalText(TStudyKind StudyKind, double X);
// Reads what the user or a CSV file gives, in the local format; raises
// "LocalStrToFloat failed for <text>\r\n\r\n<reason>" for either kind of value.
double MassFromText(const QString& Text, TStudyKind StudyKind);

// "dd-mm-yyyy hh:nn:ss", the time fields always joined by ':' so that the text reads back on
// every machine.
QString DateTimeToLogText(TDateTime T);
// The inverse: day, month and year joined by '-' or '/', a blank, hour, minute and second
// joined by ':' (a '.' as written on machines whose time separator it is is accepted too).
// An empty text is 0. Raises "'<text>' is not a valid date and time" when fields are missing,
// the integer or date encoding messages when a field is wrong.
TDateTime LogTextToDateTime(const QString& Text);

// Reads a number typed with either a decimal point or a decimal comma in the local format;
// 0 when it is not a number.
double LocalTextToFloat(const QString& Text);
