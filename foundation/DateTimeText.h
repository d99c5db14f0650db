// Date-times to text and back with the Delphi pattern letters the system's formats are
// written in: d m y h n s z, t/tt, c, ddddd/dddddd, am/pm, a/p, ampm; '/' and ':' stand for
// the record's separators, quoted text is literal, and m right after h means minutes.
// Every function defaults to the transport format; display code passes LocalFormat().
#pragma once

#include <QString>

#include "foundation/DateTime.h"
#include "foundation/FormatSettings.h"

QString FormatDateTime(const QString& Format, TDateTime DateTime,
                       const TFormatSettings& Settings = TransportFormat());

// Short date, a blank and the long time; a value at exactly midnight shows the date alone.
QString DateTimeToStr(TDateTime DateTime, const TFormatSettings& Settings = TransportFormat());
QString DateToStr(TDateTime DateTime, const TFormatSettings& Settings = TransportFormat());
QString TimeToStr(TDateTime DateTime, const TFormatSettings& Settings = TransportFormat());

// Reads a date in the order of the record's short date pattern (two or three numbers
// between date separators; a missing year is this year, a two-digit year falls within the
// century window), then optionally a time (hour, minutes, seconds, milliseconds, AM/PM);
// a time alone is a time on day 0. StrToDateTime raises "'<text>' is not a valid date and time".
bool TryStrToDateTime(const QString& S, TDateTime& Value,
                      const TFormatSettings& Settings = TransportFormat());
TDateTime StrToDateTime(const QString& S, const TFormatSettings& Settings = TransportFormat());
