/*
 * Turns date-times into text by walking a Delphi-style pattern, and reads text back with a scanner
 * that follows the order of the short-date pattern. FormatDateTime decodes the value once into
 * DecodedDateTime. DateTimeFormatter then appends to a single output string, recursing into the
 * named patterns held in the settings. TryStrToDateTime first tries a date, optionally followed by
 * a time. If no date is found, it rewinds and tries a time alone, and each path must consume the
 * whole text. Separators, month and day names and the AM/PM texts all come from the
 * TFormatSettings passed in.
 */
#include "foundation/DateTimeText.h"

#include <QDate>

#include "foundation/Exceptions.h"

namespace {

struct DecodedDateTime {
    // WeekDay starts at 1 so that the name index WeekDay - 1 is valid even before FormatDateTime
    // sets it.
    int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0, WeekDay = 1;
};

QChar Upper(QChar c) {
    // Only ASCII letters are uppercased. Any other character fails the A..Z test in Append and is
    // copied literally.
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
}

bool StartsWithNoCase(const QString& text, qsizetype at, QStringView what) {
    // mid stops at the end of the text, so a tail shorter than what compares as unequal rather
    // than matching partly.
    return text.mid(at, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

QString Number(int value, int minDigits) {
    // rightJustified pads but never cuts. Number(5, 2) gives "05" and Number(2024, 2) gives
    // "2024".
    return QString::number(value).rightJustified(minDigits, u'0');
}

// Whether an AM/PM marker follows in the rest of the pattern: then h counts 1..12.
bool TwelveHourClockAhead(const QString& format, qsizetype from) {
    for (qsizetype i = from; i < format.size(); ++i) {
        const QChar c = format[i];
        // Quoted sections are skipped so that "am" inside quotes does not switch h to 12-hour. An
        // unclosed quote ends the search with false.
        if (c == u'\'' || c == u'"') {
            const qsizetype close = format.indexOf(c, i + 1);
            if (close < 0) {
                return false;
            }
            i = close;
        } else if (c == u'a' || c == u'A') {
            if (StartsWithNoCase(format, i, u"am/pm") || StartsWithNoCase(format, i, u"a/p") ||
                StartsWithNoCase(format, i, u"ampm")) {
                return true;
            }
        }
    }
    return false;
}

class DateTimeFormatter {
public:
    DateTimeFormatter(const DecodedDateTime& value, const TFormatSettings& settings)
        : FValue(value)
        , FSettings(settings) {}

    // Patterns nest (c names the short date, ddddd the short date, tt the long time); the
    // depth limit keeps a record whose pattern names itself from recursing for ever.
    void Append(const QString& format, int depth) {
        // Depths 0, 1 and 2 are expanded, so the caller's pattern can reach a named pattern that
        // itself names one more.
        if (depth > 2) {
            return;
        }
        const DecodedDateTime& v = FValue;
        const qsizetype n = format.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = format[i];
            const QChar token = Upper(c);
            if (c == u'\'' || c == u'"') {
                const qsizetype close = format.indexOf(c, i + 1);
                // An unclosed quote copies the rest of the pattern literally, and i = n + 1 ends
                // the loop.
                const qsizetype end = close < 0 ? n : close;
                FOut += format.mid(i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
            if (c == u'/') {
                FOut += FSettings.DateSeparator;
                ++i;
                continue;
            }
            if (c == u':') {
                FOut += FSettings.TimeSeparator;
                ++i;
                continue;
            }
            // AppendAmPm advances i by itself. Setting FLastToken to 'A' means an m that follows
            // the marker reads as a month, not as minutes.
            if (token == u'A') {
                AppendAmPm(format, i);
                FLastToken = u'A';
                continue;
            }
            // Digits, blanks and punctuation are copied without touching FLastToken. This is why
            // in "hh.mm" the mm still follows h and shows minutes.
            if (token < u'A' || token > u'Z') {
                FOut += c;
                ++i;
                continue;
            }
            qsizetype count = 1;
            // Runs are case-insensitive, so "Dd" counts as a run of two d's.
            while (i + count < n && Upper(format[i + count]) == token) {
                ++count;
            }
            switch (token.unicode()) {
            case u'Y':
                // y and yy give the last two digits (2024 gives "24"). Three or more give the full
                // year padded to four digits (987 gives "0987").
                FOut += count <= 2 ? Number(v.Year % 100, 2) : Number(v.Year, 4);
                break;
            case u'M':
                // Only m or mm directly after an h run reads as minutes, so "hh:mmm" still gives
                // the short month name. The ':' between them does not reset FLastToken.
                if (FLastToken == u'H' && count <= 2) {
                    FOut += Number(v.Min, int(count));
                } else if (count <= 2) {
                    FOut += Number(v.Month, int(count));
                } else if (count == 3) {
                    FOut += FSettings.ShortMonthNames[v.Month - 1];
                } else {
                    FOut += FSettings.LongMonthNames[v.Month - 1];
                }
                break;
            case u'D':
                if (count <= 2) {
                    FOut += Number(v.Day, int(count));
                } else if (count == 3) {
                    FOut += FSettings.ShortDayNames[v.WeekDay - 1];
                } else if (count == 4) {
                    FOut += FSettings.LongDayNames[v.WeekDay - 1];
                } else if (count == 5) {
                    // Exactly five d's expand the short date pattern, and six or more expand the
                    // long one.
                    Append(FSettings.ShortDateFormat, depth + 1);
                } else {
                    Append(FSettings.LongDateFormat, depth + 1);
                }
                break;
            case u'H': {
                int hour = v.Hour;
                // Only the pattern after this h run is checked, so an AM/PM marker before the hour
                // leaves a 24-hour clock. With a marker ahead, hour 0 shows as 12 and 13 shows as
                // 1.
                if (TwelveHourClockAhead(format, i + count)) {
                    hour = hour % 12 == 0 ? 12 : hour % 12;
                }
                FOut += Number(hour, count >= 2 ? 2 : 1);
                break;
            }
            case u'N':
                FOut += Number(v.Min, count >= 2 ? 2 : 1);
                break;
            case u'S':
                FOut += Number(v.Sec, count >= 2 ? 2 : 1);
                break;
            case u'Z':
                // Two or more z's give three digits, so 7 ms shows as "007".
                FOut += Number(v.MSec, count >= 2 ? 3 : 1);
                break;
            case u'T':
                // A single t expands the short time pattern, and tt or a longer run expands the
                // long time pattern.
                Append(count == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, depth + 1);
                break;
            case u'C':
                Append(FSettings.ShortDateFormat, depth + 1);
                if (v.Hour != 0 || v.Min != 0 || v.Sec != 0 || v.MSec != 0) {
                    FOut += u' ';
                    Append(FSettings.LongTimeFormat, depth + 1);
                }
                break;
            default:
                // A letter with no meaning is copied as its whole run and still becomes
                // FLastToken.
                FOut += format.mid(i, count);
                break;
            }
            FLastToken = token;
            i += count;
        }
    }

    QString Result() const { return FOut; }

private:
    // "am/pm" and "a/p" show the marker in the letters the pattern uses; "ampm" shows the
    // record's AM and PM texts.
    void AppendAmPm(const QString& format, qsizetype& i) {
        const bool pm = FValue.Hour >= 12;
        if (StartsWithNoCase(format, i, u"am/pm")) {
            // The marker keeps the pattern's own letters. "AM/PM" shows "PM" from the text at i +
            // 3, and "am/pm" shows "pm".
            FOut += pm ? format.mid(i + 3, 2) : format.mid(i, 2);
            i += 5;
        } else if (StartsWithNoCase(format, i, u"a/p")) {
            FOut += pm ? format.mid(i + 2, 1) : format.mid(i, 1);
            i += 3;
        } else if (StartsWithNoCase(format, i, u"ampm")) {
            FOut += pm ? FSettings.TimePMString : FSettings.TimeAMString;
            i += 4;
        } else {
            // A lone a that starts no marker is copied as it is.
            FOut += format[i];
            ++i;
        }
    }

    // Both members are references, so the formatter must not outlive the value or the settings.
    // FormatDateTime keeps all three on its own stack.
    const DecodedDateTime& FValue;
    const TFormatSettings& FSettings;
    QString FOut;
    QChar FLastToken = u' ';
};

// Parsing --------------------------------------------------------------------------------

enum class DateOrder { MDY, DMY, YMD };

// The first unquoted d, m, or y/e decides the order. "dd.mm.yyyy" gives DMY, "yyyy-mm-dd" gives
// YMD, and a pattern with none of these letters gives MDY.
DateOrder OrderOf(const QString& shortDateFormat) {
    bool quoted = false;
    QChar quote;
    for (const QChar c : shortDateFormat) {
        if (quoted) {
            quoted = c != quote;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quoted = true;
            quote = c;
            continue;
        }
        switch (Upper(c).unicode()) {
        case u'D':
            return DateOrder::DMY;
        case u'M':
            return DateOrder::MDY;
        case u'Y':
        case u'E':
            return DateOrder::YMD;
        default:
            break;
        }
    }
    return DateOrder::MDY;
}

class DateTimeScanner {
public:
    DateTimeScanner(const QString& text, const TFormatSettings& settings)
        : FText(text)
        , FSettings(settings) {}

    qsizetype Position() const { return FPos; }
    void SetPosition(qsizetype pos) { FPos = pos; }

    // Trailing blanks are skipped, so text that ends in spaces still counts as fully read.
    bool AtEnd() {
        SkipBlanks();
        return FPos >= FText.size();
    }

    bool ScanDate(TDateTime& date) {
        int n1 = 0, n2 = 0, n3 = 0;
        int digits1 = 0, digits3 = 0, unused = 0;
        // At least two numbers are required. A single number fails here, and TryStrToDateTime then
        // tries it as a time.
        if (!ScanNumber(n1, digits1) || !ScanChar(FSettings.DateSeparator) || !ScanNumber(n2, unused)) {
            return false;
        }
        const DateOrder order = OrderOf(FSettings.ShortDateFormat);
        int year = 0, month = 0, day = 0;
        int yearDigits = 4;
        // A date with only two numbers takes the current year. YMD then reads the two numbers as
        // month and day, the same as MDY.
        if (ScanChar(FSettings.DateSeparator)) {
            if (!ScanNumber(n3, digits3)) {
                return false;
            }
            // Some regions end the date with its separator ("2024. 03. 05.").
            ScanChar(FSettings.DateSeparator);
            switch (order) {
            case DateOrder::MDY:
                year = n3, month = n1, day = n2, yearDigits = digits3;
                break;
            case DateOrder::DMY:
                year = n3, month = n2, day = n1, yearDigits = digits3;
                break;
            case DateOrder::YMD:
                year = n1, month = n2, day = n3, yearDigits = digits1;
                break;
            }
        } else {
            year = QDate::currentDate().year();
            month = order == DateOrder::DMY ? n2 : n1;
            day = order == DateOrder::DMY ? n1 : n2;
        }
        // This applies only when the year came from text of one or two digits; a supplied current
        // year keeps yearDigits at 4. With a window of 50 in 2024, the pivot is 1974. Year 5
        // becomes 1905, which is below 1974, so it becomes 2005. Year 80 becomes 1980 and stays.
        if (yearDigits <= 2) {
            const int pivot = QDate::currentDate().year() - FSettings.TwoDigitYearCenturyWindow;
            year += pivot / 100 * 100;
            if (FSettings.TwoDigitYearCenturyWindow > 0 && year < pivot) {
                year += 100;
            }
        }
        // Impossible dates such as month 13 or February 30 fail here.
        return TryEncodeDate(year, month, day, date);
    }

    bool ScanTime(TDateTime& time) {
        // An AM/PM marker may stand before the hour, as in "PM 3:15", or after it. The scan after
        // the number runs only when no marker came first.
        int baseHour = ScanAmPm();
        int hour = 0, min = 0, sec = 0, msec = 0, digits = 0;
        if (!ScanNumber(hour, digits)) {
            return false;
        }
        bool minutes = false;
        if (ScanChar(FSettings.TimeSeparator)) {
            if (!ScanNumber(min, digits)) {
                return false;
            }
            minutes = true;
            if (ScanChar(FSettings.TimeSeparator)) {
                if (!ScanNumber(sec, digits)) {
                    return false;
                }
                // Digits after the decimal separator become the milliseconds, which TryEncodeTime
                // accepts only up to 999.
                if (ScanChar(FSettings.DecimalSeparator) && !ScanNumber(msec, digits)) {
                    return false;
                }
            }
        }
        if (baseHour < 0) {
            baseHour = ScanAmPm();
        }
        // A bare hour with no minutes counts as a time only with a marker. "3" fails, while "3 PM"
        // gives 15:00.
        if (!minutes && baseHour < 0) {
            return false;
        }
        if (baseHour >= 0) {
            // With a marker, hour % 12 + base maps 12 AM to 0, 12 PM to 12 and 3 PM to 15.
            if (hour < 1 || hour > 12) {
                return false;
            }
            hour = hour % 12 + baseHour;
        }
        return TryEncodeTime(hour, min, sec, msec, time);
    }

private:
    void SkipBlanks() {
        // Only spaces are skipped; a tab stops the scan.
        while (FPos < FText.size() && FText[FPos] == u' ') {
            ++FPos;
        }
    }

    bool ScanChar(QChar c) {
        SkipBlanks();
        if (FPos < FText.size() && FText[FPos] == c) {
            ++FPos;
            return true;
        }
        return false;
    }

    bool ScanNumber(int& value, int& digits) {
        SkipBlanks();
        value = 0;
        digits = 0;
        while (FPos < FText.size() && FText[FPos] >= u'0' && FText[FPos] <= u'9') {
            // At most nine digits are read, because 999,999,999 still fits in an int. A tenth
            // digit fails the whole number.
            if (digits >= 9) {
                return false;
            }
            value = value * 10 + (FText[FPos].unicode() - u'0');
            ++digits;
            ++FPos;
        }
        return digits > 0;
    }

    // 0 for AM, 12 for PM, -1 when neither marker stands here.
    int ScanAmPm() {
        SkipBlanks();
        // The settings' own texts are tried before the literal AM and PM. Empty texts are skipped,
        // because an empty text would match at any position.
        const struct {
            QString Text;
            int BaseHour;
        } markers[] = {{FSettings.TimeAMString, 0},
                       {FSettings.TimePMString, 12},
                       {QStringLiteral("AM"), 0},
                       {QStringLiteral("PM"), 12}};
        for (const auto& marker : markers) {
            if (!marker.Text.isEmpty() && StartsWithNoCase(FText, FPos, marker.Text)) {
                FPos += marker.Text.size();
                return marker.BaseHour;
            }
        }
        return -1;
    }

    // FText is a reference, so the scanned string must outlive the scanner.
    const QString& FText;
    const TFormatSettings& FSettings;
    qsizetype FPos = 0;
};

}  // namespace

QString FormatDateTime(const QString& Format, TDateTime DateTime, const TFormatSettings& Settings) {
    DecodedDateTime value;
    DecodeDateTime(DateTime, value.Year, value.Month, value.Day, value.Hour, value.Min, value.Sec,
                   value.MSec);
    value.WeekDay = DayOfWeek(DateTime);
    DateTimeFormatter formatter(value, Settings);
    // An empty pattern falls back to c, which is the short date plus the long time when the time
    // is not midnight.
    formatter.Append(Format.isEmpty() ? QStringLiteral("c") : Format, 0);
    return formatter.Result();
}

QString DateTimeToStr(TDateTime DateTime, const TFormatSettings& Settings) {
    return FormatDateTime(QStringLiteral("c"), DateTime, Settings);
}

QString DateToStr(TDateTime DateTime, const TFormatSettings& Settings) {
    return FormatDateTime(QStringLiteral("ddddd"), DateTime, Settings);
}

QString TimeToStr(TDateTime DateTime, const TFormatSettings& Settings) {
    return FormatDateTime(QStringLiteral("tt"), DateTime, Settings);
}

bool TryStrToDateTime(const QString& S, TDateTime& Value, const TFormatSettings& Settings) {
    DateTimeScanner scanner(S, Settings);
    TDateTime date = 0;
    TDateTime time = 0;
    // Once a date has been read, anything after it must be a complete time. There is no fallback
    // to reading a time alone.
    if (scanner.ScanDate(date)) {
        if (scanner.AtEnd()) {
            Value = date;
            return true;
        }
        if (scanner.ScanTime(time) && scanner.AtEnd()) {
            Value = ComposeDateTime(date, time);
            return true;
        }
        return false;
    }
    // ScanDate may have moved past part of the text before failing, so the scanner rewinds to the
    // start.
    scanner.SetPosition(0);
    if (scanner.ScanTime(time) && scanner.AtEnd()) {
        // A time alone has no date part, so it lands on day 0, which is 1899-12-30.
        Value = time;
        return true;
    }
    return false;
}

TDateTime StrToDateTime(const QString& S, const TFormatSettings& Settings) {
    TDateTime value = 0;
    if (!TryStrToDateTime(S, value, Settings)) {
        throw Exception(QStringLiteral("'%1' is not a valid date and time").arg(S));
    }
    return value;
}
