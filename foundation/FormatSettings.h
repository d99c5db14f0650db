// The two process-wide number and date formats. The transport format (en-US, decimal
// point) carries everything that is stored, sent to the engine or the head, or read back
// from them; the local format is the user's regional format and serves only the screen
// and what the user types. Format strings use the Delphi letters ('n' = minutes, "ampm").
#pragma once

#include <array>

#include <QChar>
#include <QLocale>
#include <QString>

struct TFormatSettings {
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    QChar ListSeparator = u',';
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QString TimeAMString;
    QString TimePMString;
    std::array<QString, 12> ShortMonthNames;  // [0] = January
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames;  // [0] = Sunday
    std::array<QString, 7> LongDayNames;
    // A two-digit year is placed within this many years before the current year.
    int TwoDigitYearCenturyWindow = 50;
};

// Built once from en-US: '.', short date "M/d/yyyy", long time "h:mm:ss AMPM". Read-only,
// so it may be used from any thread.
const TFormatSettings& TransportFormat();

// The user's regional format, from QLocale::system() on first use (main thread only).
const TFormatSettings& LocalFormat();
void SetLocalFormat(const TFormatSettings& Settings);

// The format record of a locale, its Qt date and time patterns turned into Delphi patterns.
TFormatSettings FormatSettingsFromLocale(const QLocale& Locale);

// Replaces the local format for its lifetime (tests that need a comma or a semicolon).
class LocalFormatScope {
public:
    explicit LocalFormatScope(const TFormatSettings& Settings);
    ~LocalFormatScope();
    LocalFormatScope(const LocalFormatScope&) = delete;
    LocalFormatScope& operator=(const LocalFormatScope&) = delete;

private:
    TFormatSettings FSaved;
};
