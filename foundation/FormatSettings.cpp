/*
 * Builds the TFormatSettings records: a fixed English (United States) transport record and a local
 * record derived from a QLocale. For a locale, the separators and names are taken straight from
 * Qt, and Qt's date and time patterns are translated into Delphi pattern letters, with literal
 * text quoted so it is not read as pattern letters. The transport record is built once on first
 * use and never changes. The local record starts from the system locale, and SetLocalFormat or,
 * for one block, LocalFormatScope can replace it; the scope's destructor restores the earlier
 * record.
 */
#include "foundation/FormatSettings.h"

namespace {

// First separator character of a Qt pattern: not a letter, a quote, a blank or an invisible
// direction mark.
QChar FirstSeparator(const QString& qtPattern, QChar fallback) {
    bool quoted = false;
    // Each quote toggles the quoted state, so quoted text is skipped. For "dd.MM.yyyy" the first
    // qualifying character is '.'; a pattern of letters only gives the fallback.
    for (const QChar c : qtPattern) {
        if (c == u'\'') {
            quoted = !quoted;
        } else if (!quoted && !c.isLetter() && !c.isSpace() && c.category() != QChar::Other_Format) {
            return c;
        }
    }
    return fallback;
}

void AppendLiteral(QString& out, const QString& literal, const TFormatSettings& settings) {
    if (literal.isEmpty()) {
        return;
    }
    // A literal stays bare only when nothing in it could be read as a pattern or a quote. A '/' or
    // ':' counts as bare only when it equals the record's own separator; otherwise the whole
    // literal is wrapped in double quotes, or in single quotes when it holds a double quote. With
    // DateSeparator '.', the literal "/" becomes "/" in double quotes.
    bool plain = true;
    for (const QChar c : literal) {
        const bool separator =
            (c == u'/' && settings.DateSeparator == u'/') || (c == u':' && settings.TimeSeparator == u':');
        if (c.isLetter() || c == u'"' || c == u'\'' || ((c == u'/' || c == u':') && !separator)) {
            plain = false;
        }
    }
    if (plain) {
        out += literal;
    } else {
        const QChar quote = literal.contains(u'"') ? u'\'' : u'"';
        out += quote + literal + quote;
    }
}

// Qt and Delphi share d/dd/ddd/dddd, yy/yyyy, h, s and z; Qt's M is Delphi's m, Qt's m
// (minutes) is Delphi's n, Qt's AP/ap is Delphi's ampm, and the time zone has no Delphi
// counterpart and is left out. Literal text is quoted so Delphi never reads it as a pattern.
QString DelphiPatternFromQt(const QString& qt, const TFormatSettings& settings) {
    QString out;
    QString literal;
    const qsizetype n = qt.size();
    // One pass collects literal text until the next pattern letter, then flushes it through
    // AppendLiteral before appending the translated letters.
    for (qsizetype i = 0; i < n;) {
        const QChar c = qt[i];
        // A quoted section goes into the literal without its quotes, with '' inside giving one
        // quote; j stops on the closing quote or at the end, and i moves past it.
        if (c == u'\'') {
            qsizetype j = i + 1;
            while (j < n) {
                if (qt[j] == u'\'') {
                    if (j + 1 < n && qt[j + 1] == u'\'') {
                        literal += u'\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += qt[j++];
            }
            if (j == i + 1 && j < n && qt[j] == u'\'') {
                literal += u'\'';  // '' outside a quotation is one quote
            }
            i = j + 1;
            continue;
        }
        // Non-letters and letters beyond ASCII are literal text.
        if (!c.isLetter() || c.unicode() > 127) {
            literal += c;
            ++i;
            continue;
        }
        // run counts repeats of the letter; each case caps it at its own maximum, so "MMMM" gives
        // "mmmm" and "MMMMM" also gives "mmmm".
        qsizetype run = 1;
        while (i + run < n && qt[i + run] == c) {
            ++run;
        }
        QString pattern;
        switch (c.unicode()) {
        case u'd':
            pattern = QString(int(qMin<qsizetype>(run, 4)), u'd');
            break;
        case u'M':
            pattern = QString(int(qMin<qsizetype>(run, 4)), u'm');
            break;
        case u'y':
            // One or two y give "yy"; any longer run, even "yyy", gives "yyyy".
            pattern = run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case u'h':
        case u'H':
            // H and h both become h.
            pattern = QString(int(qMin<qsizetype>(run, 2)), u'h');
            break;
        case u'm':
            pattern = QString(int(qMin<qsizetype>(run, 2)), u'n');
            break;
        case u's':
            pattern = QString(int(qMin<qsizetype>(run, 2)), u's');
            break;
        case u'z':
            // A single z stays z; any longer run becomes zzz.
            pattern = run == 1 ? QStringLiteral("z") : QStringLiteral("zzz");
            break;
        case u'A':
        case u'a':
            pattern = QStringLiteral("ampm");
            // A following P or p joins the run, so "AP" becomes one "ampm" and no stray letter is
            // left.
            if (i + run < n && (qt[i + run] == u'P' || qt[i + run] == u'p')) {
                ++run;
            }
            break;
        case u't':
            // The time zone gives an empty pattern, and the blanks before it are dropped, so "h:mm
            // t" does not end in a space.
            while (literal.endsWith(u' ')) {
                literal.chop(1);
            }
            break;
        default:
            // Other ASCII letters stay literal text, and AppendLiteral will quote them.
            literal += QString(int(run), c);
            i += run;
            continue;
        }
        AppendLiteral(out, literal, settings);
        literal.clear();
        out += pattern;
        i += run;
    }
    AppendLiteral(out, literal, settings);
    // trimmed removes blanks left at either end: for "t h:mm" the bare " " before h would
    // otherwise lead the result.
    return out.trimmed();
}

void FillNames(TFormatSettings& settings, const QLocale& locale) {
    for (int m = 0; m < 12; ++m) {
        settings.ShortMonthNames[m] = locale.monthName(m + 1, QLocale::ShortFormat);
        settings.LongMonthNames[m] = locale.monthName(m + 1, QLocale::LongFormat);
    }
    for (int d = 0; d < 7; ++d) {
        // For example d = 0 asks Qt for day 7, its Sunday, and d = 1 for day 1, Monday.
        const int qtDay = d == 0 ? 7 : d;  // Qt counts from Monday = 1, Delphi from Sunday
        settings.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat);
        settings.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat);
    }
}

// Every value is fixed, and the names come from the English (United States) locale, so the record
// never depends on the machine.
TFormatSettings BuildTransportFormat() {
    TFormatSettings s;
    s.DecimalSeparator = u'.';
    s.ThousandSeparator = u',';
    s.DateSeparator = u'/';
    s.TimeSeparator = u':';
    s.ListSeparator = u',';
    s.ShortDateFormat = QStringLiteral("M/d/yyyy");
    s.LongDateFormat = QStringLiteral("dddd, MMMM d, yyyy");
    s.ShortTimeFormat = QStringLiteral("h:mm AMPM");
    s.LongTimeFormat = QStringLiteral("h:mm:ss AMPM");
    s.TimeAMString = QStringLiteral("AM");
    s.TimePMString = QStringLiteral("PM");
    FillNames(s, QLocale(QLocale::English, QLocale::UnitedStates));
    return s;
}

TFormatSettings& LocalStore() {
    // Built from the system locale on first use; SetLocalFormat writes into this same object.
    static TFormatSettings local = FormatSettingsFromLocale(QLocale::system());
    return local;
}

}  // namespace

TFormatSettings FormatSettingsFromLocale(const QLocale& Locale) {
    TFormatSettings s;
    const QString decimal = Locale.decimalPoint();
    const QString group = Locale.groupSeparator();
    // Qt gives these as strings; only their first character is kept, and an empty one falls back
    // to '.' or ','.
    s.DecimalSeparator = decimal.isEmpty() ? QChar(u'.') : decimal.at(0);
    s.ThousandSeparator = group.isEmpty() ? QChar(u',') : group.at(0);
    // Regional settings put a semicolon between list items wherever the comma is the
    // decimal separator, so that CSV columns stay apart.
    s.ListSeparator = s.DecimalSeparator == u',' ? u';' : u',';
    const QString shortDate = Locale.dateFormat(QLocale::ShortFormat);
    const QString shortTime = Locale.timeFormat(QLocale::ShortFormat);
    // The separators are set before the patterns are translated, because AppendLiteral reads them
    // to decide whether '/' and ':' are quoted.
    s.DateSeparator = FirstSeparator(shortDate, u'/');
    s.TimeSeparator = FirstSeparator(shortTime, u':');
    s.ShortDateFormat = DelphiPatternFromQt(shortDate, s);
    s.LongDateFormat = DelphiPatternFromQt(Locale.dateFormat(QLocale::LongFormat), s);
    s.ShortTimeFormat = DelphiPatternFromQt(shortTime, s);
    s.LongTimeFormat = DelphiPatternFromQt(Locale.timeFormat(QLocale::LongFormat), s);
    s.TimeAMString = Locale.amText();
    s.TimePMString = Locale.pmText();
    FillNames(s, Locale);
    return s;
}

const TFormatSettings& TransportFormat() {
    // Built once on first use, then shared by every call.
    static const TFormatSettings transport = BuildTransportFormat();
    return transport;
}

const TFormatSettings& LocalFormat() {
    // The reference stays valid and sees every later SetLocalFormat.
    return LocalStore();
}

void SetLocalFormat(const TFormatSettings& Settings) {
    LocalStore() = Settings;
}

// Keeps a copy of the current local record before replacing it; the destructor writes that copy
// back, so nested scopes restore in reverse order.
LocalFormatScope::LocalFormatScope(const TFormatSettings& Settings)
    : FSaved(LocalFormat()) {
    SetLocalFormat(Settings);
}

LocalFormatScope::~LocalFormatScope() {
    SetLocalFormat(FSaved);
}
