/*
 * Pairs each conversion with one of the two format records: the transport variants read and write
 * with TransportFormat(), the local ones with LocalFormat(), and all of them rest on the shared
 * Format, FloatToStr, StrToFloat and date primitives. The float readers reject infinity and NaN,
 * and they wrap any failure in a message that names the public function. Log timestamps are
 * written with a fixed day-month-year pattern and read back by hand, so slashes, points and the
 * local time separator are all accepted.
 */
#include "foundation/NumberFormats.h"

#include <cmath>

#include "foundation/Exceptions.h"

namespace {

const QString kCrLfCrLf = QStringLiteral("\r\n\r\n");

[[noreturn]] void RaiseConversion(const QString& function, const QString& text, const Exception& reason) {
    // For the text "x" read by TransportStrToFloat, the message is the function name, " failed for
    // x", a blank line, then the inner reason.
    throw Exception(function + QStringLiteral(" failed for ") + text + kCrLfCrLf + reason.Message());
}

[[noreturn]] void RaiseInvalidLogText(const QString& text) {
    throw Exception(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

// What these read comes from files and peers, where infinity or "not a number" is no value:
// it would pass every later range check and spoil what is drawn, saved and sent.
double FiniteStrToFloat(const QString& Text, const TFormatSettings& Settings) {
    const double value = StrToFloat(Text, Settings);
    // StrToFloat accepts NAN and INF texts, so this check is what keeps them out.
    if (!std::isfinite(value)) {
        throw Exception(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
    }
    return value;
}

}  // namespace

double TransportStrToFloat(const QString& Text) {
    try {
        return FiniteStrToFloat(Text, TransportFormat());
    } catch (const Exception& e) {
        RaiseConversion(QStringLiteral("TransportStrToFloat"), Text, e);
    }
}

QString TransportFloatToStr(double X) {
    return FloatToStr(X, TransportFormat());
}

QString TransportDateTimeToStr(TDateTime T) {
    return DateTimeToStr(T, TransportFormat());
}

TDateTime TransportStrToDateTime(const QString& Text) {
    // Failures are not wrapped here; the caller sees the date primitive's own message.
    return StrToDateTime(Text, TransportFormat());
}

double LocalStrToFloat(const QString& Text) {
    try {
        return FiniteStrToFloat(Text, LocalFormat());
    } catch (const Exception& e) {
        RaiseConversion(QStringLiteral("LocalStrToFloat"), Text, e);
    }
}

QString LocalFloatToStr(double X) {
    return FloatToStr(X, LocalFormat());
}

QString MassToText(TStudyKind StudyKind, double X) {
    if (IsTimeStudyKind(StudyKind)) {
        // For time study kinds, X is a TDateTime held as a double.
        return TransportDateTimeToStr(X);
    }
    return Format(QStringLiteral("%0.3f"), {X}, TransportFormat());
}

QString MassToLocalText(TStudyKind StudyKind, double X) {
    if (IsTimeStudyKind(StudyKind)) {
        return DateTimeToStr(X, LocalFormat());
    }
    return Format(QStringLiteral("%0.3f"), {X}, LocalFormat());
}

double MassFromText(const QString& Text, TStudyKind StudyKind) {
    if (!IsTimeStudyKind(StudyKind)) {
        return LocalStrToFloat(Text);
    }
    try {
        // A date failure is wrapped under the LocalStrToFloat name too, so callers see one message
        // shape for both kinds.
        return StrToDateTime(Text, LocalFormat());
    } catch (const Exception& e) {
        RaiseConversion(QStringLiteral("LocalStrToFloat"), Text, e);
    }
}

QString DateTimeToLogText(TDateTime T) {
    return FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn:ss"), T, TransportFormat());
}

TDateTime LogTextToDateTime(const QString& Text) {
    QString text = Text.trimmed();
    if (text.isEmpty()) {
        // A blank text stands for no time and reads as 0.
        return 0;
    }
    // Slashes become dashes so both date spellings split the same way; the date ends at the first
    // blank.
    text.replace(u'/', u'-');
    const qsizetype blank = text.indexOf(u' ');
    if (blank < 0) {
        RaiseInvalidLogText(Text);
    }
    const QStringList date = text.left(blank).split(u'-');
    QString timeText = text.mid(blank + 1).trimmed();
    // Files written where the time separator is a point carry it instead of ':'.
    timeText.replace(u'.', u':');
    // A local separator of blank or dash is left alone, so it is not turned into an extra field
    // separator.
    const QChar localSeparator = LocalFormat().TimeSeparator;
    if (localSeparator != u'-' && localSeparator != u' ') {
        timeText.replace(localSeparator, u':');
    }
    const QStringList time = timeText.split(u':');
    if (date.size() != 3 || time.size() != 3) {
        RaiseInvalidLogText(Text);
    }
    // The fields run day, month, year: date[0] is the day and date[2] the year.
    const TDateTime day = EncodeDate(StrToInt(date[2]), StrToInt(date[1]), StrToInt(date[0]));
    const TDateTime clock = EncodeTime(StrToInt(time[0]), StrToInt(time[1]), StrToInt(time[2]), 0);
    return ComposeDateTime(day, clock);
}

double LocalTextToFloat(const QString& Text) {
    const TFormatSettings& local = LocalFormat();
    QString text = Text;
    // Both ',' and '.' become the local decimal separator, so "2,5" and "2.5" read the same; a
    // text holding both, such as "1,234.5", then has two separators and reads as 0.
    text.replace(u',', local.DecimalSeparator).replace(u'.', local.DecimalSeparator);
    const double value = StrToFloatDef(text, 0, local);
    // StrToFloatDef accepts NAN and INF, and those are mapped to 0 here as well.
    return std::isfinite(value) ? value : 0;
}
