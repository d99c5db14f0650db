/*
 * Log drops detail lines unless ShowDetailedLog is set, and request and reply bytes unless
 * LogRawCommands is set, then splits the text and hands each line to WriteLine. WriteLine stamps
 * the line with the Clock's time, writes the day separator first when the calendar day has
 * changed, shows the control characters 0x02 and 0x03 as '<' and '>', prefixes errors, and passes
 * the line to Sink.
 */
#include "engine/EngineLog.h"

#include <cmath>
#include <exception>

#include <QRegularExpression>

#include "foundation/DateTimeText.h"

void TEngineLog::Log(const QString& Text, int Category) {
    if (Category == lcDetail && !ShowDetailedLog) {
        return;
    }
    if ((Category == lcRequestBytes || Category == lcReplyBytes) && !LogRawCommands) {
        return;
    }
    try {
        static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
        // Any of CRLF, CR or LF ends a line, so "a\r\nb" gives two lines; a trailing break gives
        // an empty last line, which is written for every category except client commands.
        const QStringList lines = Text.split(lineBreak);
        for (const QString& line : lines) {
            if (line.isEmpty() && Category == lcClientCommand) {
                continue;
            }
            WriteLine(line, Category);
        }
    } catch (const std::exception&) {
        // A failing sink must not take the engine down with it.
    }
}

void TEngineLog::LogDetail(const QString& Text, int Category) {
    if (ShowDetailedLog) {
        Log(Text, Category);
    }
}

void TEngineLog::WriteLine(const QString& Text, int Category) {
    if (!Sink) {
        return;
    }
    const TDateTime now = Clock();
    // The integer part of the date-time is the day number, and FLastDay starts at 0, so the first
    // line written also gets the separator.
    const int day = static_cast<int>(std::floor(now));
    if (day != FLastDay) {
        FLastDay = day;
        Sink(QString::fromLatin1(DaySeparator), lcInformation);
    }
    QString text = Text;
    text.replace(QChar(0x02), u'<').replace(QChar(0x03), u'>');
    QString line = FormatDateTime(QStringLiteral("hh:nn:ss"), now) + u' ';
    if (Category == lcError) {
        line += QString::fromLatin1(ErrorPrefix);
    }
    Sink(line + text, Category);
}
