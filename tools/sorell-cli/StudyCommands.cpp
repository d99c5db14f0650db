/*
 * Implements the study verbs. RunStudyCommand answers --help, has ParseStudyArguments check the
 * verb, its options and its file count, then hands the parsed arguments to Show, Export or Import.
 * Show and Export read the study through LoadStudy. Import splits the CSV text into per-scan
 * blocks with SplitCsv and saves a new study built from them. Export and Import install a
 * LocalFormatScope when a decimal mark is given, so every number text they read or write in that
 * call follows that mark. Reader and writer failures go through output.Error and come back as exit
 * status 1, and argument errors as 2.
 */
#include "tools/sorell-cli/StudyCommands.h"

#include <algorithm>
#include <optional>

#include <QFileInfo>

#include "data/Studies.h"
#include "foundation/DateTime.h"
#include "foundation/DateTimeText.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatSettings.h"
#include "foundation/NumberFormats.h"
#include "foundation/NumberText.h"

namespace sorellcli {

namespace {

// The non-zero exit statuses of RunStudyCommand: ExitFile when a file cannot be read or written,
// ExitUsage when the arguments are wrong.
constexpr int ExitFile = 1;
constexpr int ExitUsage = 2;

// The arguments after "study": the verb, the remaining non-option arguments in their order, and
// the decimal mark if --decimal-mark was given.
struct TStudyArguments {
    QString Verb;
    QStringList Files;
    std::optional<QChar> DecimalMark;
};

std::optional<TStudyArguments> ParseStudyArguments(const QStringList& arguments, QString& error) {
    TStudyArguments parsed;
    if (arguments.isEmpty()) {
        error = QStringLiteral("study wants a verb: show, export or import");
        return std::nullopt;
    }
    parsed.Verb = arguments.first();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--decimal-mark")) {
            // A trailing --decimal-mark with nothing after it gets an empty mark and fails the
            // check below. Any mark other than a single '.' or ',' fails it too.
            const QString mark = i + 1 < arguments.size() ? arguments.at(++i) : QString();
            if (mark != QLatin1String(".") && mark != QLatin1String(",")) {
                error = QStringLiteral("--decimal-mark wants \".\" or \",\"");
                return std::nullopt;
            }
            parsed.DecimalMark = mark.at(0);
        } else if (argument.startsWith(QLatin1String("--")) && argument.size() > 2) {
            error = QStringLiteral("unknown study option %1").arg(argument);
            return std::nullopt;
        } else {
            parsed.Files.append(argument);
        }
    }
    struct TVerb {
        const char* Name;
        int Files;
        const char* Usage;
    };
    // The number of files each verb wants, and the usage line printed when the arguments do not
    // fit.
    static constexpr TVerb Verbs[] = {
        {"show", 1, "study show FILE.kzcs"},
        {"export", 2, "study export [--decimal-mark MARK] FILE.kzcs OUT.csv"},
        {"import", 2, "study import [--decimal-mark MARK] IN.csv OUT.kzcs"},
    };
    const auto verb = std::find_if(std::begin(Verbs), std::end(Verbs),
                                   [&](const TVerb& v) { return parsed.Verb == QLatin1String(v.Name); });
    if (verb == std::end(Verbs)) {
        error = QStringLiteral("unknown study verb %1: show, export or import").arg(parsed.Verb);
        return std::nullopt;
    }
    // A wrong file count, or a decimal mark given to the one-file verb, prints that verb's usage
    // line. For example, "export a.kzcs" has 1 file where 2 are wanted.
    if (parsed.Files.size() != verb->Files || (parsed.DecimalMark && verb->Files == 1)) {
        error = QStringLiteral("usage: sorell-cli %1").arg(QLatin1String(verb->Usage));
        return std::nullopt;
    }
    return parsed;
}

// The user's regional format with the decimal mark asked for; the values are then separated by
// ';' after a decimal comma and by ',' after a decimal point, as spreadsheets expect.
TFormatSettings WithDecimalMark(QChar mark) {
    TFormatSettings settings = LocalFormat();
    settings.DecimalSeparator = mark;
    settings.ListSeparator = mark == u',' ? u';' : u',';
    // The thousands separator must not equal the new decimal mark. With a regional format of '.'
    // for thousands, asking for '.' turns thousands into ','.
    if (settings.ThousandSeparator == mark)
        settings.ThousandSeparator = mark == u',' ? u'.' : u',';
    return settings;
}

// The reader's messages use CR for their line breaks; a terminal wants LF.
QString Printable(const QString& message) {
    QString text = message;
    // CRLF is replaced first so each pair becomes one LF, not two. Then runs of blank lines are
    // squeezed until at most one blank line remains, e.g. four LFs become two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    while (text.contains(QLatin1String("\n\n\n")))
        text.replace(QLatin1String("\n\n\n"), QLatin1String("\n\n"));
    return text;
}

// Maps the enum's ordinal to a name by its position in the table, so the table relies on the
// ordinal order of TStudyKind. An ordinal outside the table prints as "kind N" instead of indexing
// past the table.
QString KindName(TStudyKind kind) {
    static const char* const Names[] = {"unknown", "histogram",      "analogue", "MIM",
                                        "trends",  "library trends", "script",   "readings"};
    const int ordinal = static_cast<int>(kind);
    return ordinal >= 0 && ordinal < static_cast<int>(std::size(Names))
               ? QLatin1String(Names[ordinal])
               : QStringLiteral("kind %1").arg(ordinal);
}

// A study file read completely; a missing file is an error here, not an empty study.
bool LoadStudy(TStudy& study, const QString& fileName, const TStudyOutput& output) {
    // Checked before loading so a missing path gets its own message. Exceptions the reader throws
    // as Exception are printed after the file name, with their line breaks normalised.
    if (!QFileInfo(fileName).isFile()) {
        output.Error(QStringLiteral("%1: no such study file").arg(fileName));
        return false;
    }
    try {
        study.LoadFromXMLFile(fileName, true);
    } catch (const Exception& e) {
        output.Error(QStringLiteral("%1: %2").arg(fileName, Printable(e.Message())));
        return false;
    }
    return true;
}

QString RangeText(TStudyKind kind, double low, double high) {
    return QStringLiteral("%1 to %2").arg(MassToLocalText(kind, low), MassToLocalText(kind, high));
}

// Line breaks become LF and each continuation line is indented by four spaces, so multi-line notes
// stay under their label.
QString Indented(const QString& text) {
    QString lines = Printable(text);
    return lines.replace(u'\n', QLatin1String("\n    "));
}

// "Wrote OUT: 2 scans, 500 readings", the marked scans only, as the files hold them.
QString WroteText(const QString& fileName, const TStudy& study) {
    int scans = 0;
    int readings = 0;
    for (int i = 0; i < study.Count(); ++i) {
        // Scans not marked for export are left out of both counts.
        if (study.GetItem(i)->MarkedForExport) {
            ++scans;
            readings += study.GetItem(i)->Count();
        }
    }
    return QStringLiteral("Wrote %1: %2 scans, %3 readings").arg(fileName).arg(scans).arg(readings);
}

// Builds the per-scan lines first so the totals, the reading count and the overall range, are
// known before the header lines are printed. Scans are numbered from 1.
int Show(const TStudyArguments& arguments, const TStudyOutput& output) {
    TStudy study;
    if (!LoadStudy(study, arguments.Files.at(0), output))
        return ExitFile;
    const TStudyKind kind = study.Kind();
    const QString axis = IsTimeStudyKind(kind) ? QStringLiteral("time") : QStringLiteral("mass");
    int readings = 0;
    double low = 0;
    double high = 0;
    QStringList scanLines;
    for (int i = 0; i < study.Count(); ++i) {
        TScannedData* scan = study.GetItem(i);
        // Called before this scan's MinMass and MaxMass are read below.
        scan->FindWeightLimits();
        QString line =
            QStringLiteral("Scan %1: %2, %3 readings").arg(i + 1).arg(scan->Title()).arg(scan->Count());
        if (scan->Count() > 0) {
            line += QStringLiteral(", %1 %2").arg(axis, RangeText(kind, scan->MinMass, scan->MaxMass));
            // The overall range starts from the first scan that has readings, because the running
            // count is still 0 until then, and it widens with each later one. Empty scans add
            // nothing. For example, scans spanning 2 to 50 and 10 to 80 give 2 to 80.
            low = readings > 0 ? std::min(low, scan->MinMass) : scan->MinMass;
            high = readings > 0 ? std::max(high, scan->MaxMass) : scan->MaxMass;
        }
        readings += scan->Count();
        scanLines << line;
        if (!scan->Notes.isEmpty())
            scanLines << QStringLiteral("  Notes: ") + Indented(scan->Notes);
    }
    output.Line(QStringLiteral("Title: ") + study.Title());
    output.Line(QStringLiteral("Kind: ") + KindName(kind));
    output.Line(QStringLiteral("Date: ") + DateTimeToStr(study.DateTime(), LocalFormat()));
    if (!study.UserFullName.isEmpty())
        output.Line(QStringLiteral("Originator: ") + study.UserFullName);
    output.Line(QStringLiteral("Scans: %1").arg(study.Count()));
    output.Line(QStringLiteral("Readings: %1").arg(readings));
    // The range line is left out when no scan has readings, since low and high would still be 0.
    if (readings > 0) {
        QString label =
            IsTimeStudyKind(kind) ? QStringLiteral("Time range: ") : QStringLiteral("Mass range: ");
        output.Line(label + RangeText(kind, low, high));
    }
    if (!study.Notes.isEmpty())
        output.Line(QStringLiteral("Notes: ") + Indented(study.Notes));
    for (const QString& line : scanLines)
        output.Line(line);
    return 0;
}

int Export(const TStudyArguments& arguments, const TStudyOutput& output) {
    // The scope is held in an optional so it lives to the end of the function, covering both the
    // load and the CSV write. Without a mark it is never created and the regional format stays in
    // force.
    std::optional<LocalFormatScope> format;
    if (arguments.DecimalMark)
        format.emplace(WithDecimalMark(*arguments.DecimalMark));
    TStudy study;
    if (!LoadStudy(study, arguments.Files.at(0), output))
        return ExitFile;
    const QString& target = arguments.Files.at(1);
    try {
        // The study has already been loaded completely at this point, so an unreadable input never
        // reaches the CSV target.
        study.ExportCSV(target, true);
    } catch (const Exception& e) {
        output.Error(QStringLiteral("%1: %2").arg(target, Printable(e.Message())));
        return ExitFile;
    }
    output.Line(WroteText(target, study));
    return 0;
}

// One scan's lines of a CSV file, and the title line that opened it (if any).
struct TCsvBlock {
    QString Title;
    // Readings holds the block's reading lines, with unquoted fields rejoined by the separator and
    // each line ended by LF. FirstMass is the first field of the block's first reading.
    QString Readings;
    QString FirstMass;
};

// Strips surrounding whitespace and at most one double quote at each end, keeping inner quotes.
// For example, "a""b" becomes a""b.
QString Unquoted(const QString& field) {
    QString text = field.trimmed();
    if (text.startsWith(u'"'))
        text.remove(0, 1);
    if (text.endsWith(u'"'))
        text.chop(1);
    return text;
}

// The program's CSV export quotes both values of each reading and puts each scan's title on a
// line of its own when the study has several; a plain "mass<separator>intensity" file, as the
// program's CSV reader takes it, has no title lines. In the quoted form every unquoted line is a
// title; in the plain form every line is a reading, so a damaged line is reported, not taken for
// a title.
QList<TCsvBlock> SplitCsv(const QString& text) {
    // Fields are split on the list separator of the format in force, which Import has already set
    // from --decimal-mark.
    const QChar separator = LocalFormat().ListSeparator;
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QStringList lines = normalised.split(u'\n');
    for (QString& line : lines)
        line = line.trimmed();
    // Blank lines are dropped after trimming, so blank lines between scans create no blocks of
    // their own.
    lines.removeAll(QString());
    // A single quoted line anywhere switches the whole file to the quoted form.
    const bool quoted =
        std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) { return l.startsWith(u'"'); });
    QList<TCsvBlock> blocks;
    for (const QString& line : lines) {
        if (quoted && !line.startsWith(u'"')) {
            blocks.append(TCsvBlock{line, QString(), QString()});
            continue;
        }
        // Readings before any title line go into an untitled first block. In the plain form every
        // line lands here, so a plain file yields one block.
        if (blocks.isEmpty())
            blocks.append(TCsvBlock{});
        QStringList fields = line.split(separator);
        for (QString& field : fields)
            field = Unquoted(field);
        TCsvBlock& block = blocks.last();
        // Only the block's first reading sets FirstMass, for KindOfFirstValue.
        if (block.Readings.isEmpty())
            block.FirstMass = fields.first();
        block.Readings += fields.join(separator) + u'\n';
    }
    return blocks;
}

// A trend exports its times as date-time texts; the reader takes them as such only when it
// already knows the list holds times.
TStudyKind KindOfFirstValue(const QString& mass) {
    // An empty text or one that parses as a number gives skUnknown. A text that is not a number
    // but parses as a date-time in the current format gives skTrends, and a failed date-time parse
    // is caught and gives skUnknown.
    double value = 0;
    if (mass.isEmpty() || TryStrToFloat(mass, value, LocalFormat()))
        return skUnknown;
    try {
        StrToDateTime(mass, LocalFormat());
        return skTrends;
    } catch (const Exception&) {
        return skUnknown;
    }
}

// Builds the whole study in memory first. The target is saved only when every block loaded and at
// least one reading exists, so a damaged CSV leaves OUT as it was.
int Import(const TStudyArguments& arguments, const TStudyOutput& output) {
    std::optional<LocalFormatScope> format;
    if (arguments.DecimalMark)
        format.emplace(WithDecimalMark(*arguments.DecimalMark));
    const QString& source = arguments.Files.at(0);
    const QString& target = arguments.Files.at(1);
    if (!QFileInfo(source).isFile()) {
        output.Error(QStringLiteral("%1: no such CSV file").arg(source));
        return ExitFile;
    }
    TStudy study;
    study.SetTitle(QFileInfo(source).completeBaseName());
    study.SetDateTime(Now());
    int readings = 0;
    try {
        for (const TCsvBlock& block : SplitCsv(FileToStr(source))) {
            // Each block becomes one scan, even a title with no readings. Its kind is set before
            // LoadFromCSVString so date-time values are read as times.
            TScannedData* scan = study.AddScan();
            if (!block.Title.isEmpty())
                scan->SetTitle(block.Title);
            scan->SetKind(KindOfFirstValue(block.FirstMass));
            scan->LoadFromCSVString(block.Readings);
            readings += scan->Count();
        }
    } catch (const Exception& e) {
        output.Error(QStringLiteral("%1: %2").arg(source, Printable(e.Message())));
        return ExitFile;
    }
    // A file whose blocks hold no readings at all, or that has only blank lines and so no blocks,
    // is refused instead of being saved as an empty study.
    if (readings == 0) {
        output.Error(QStringLiteral("%1: no readings").arg(source));
        return ExitFile;
    }
    // readings > 0 here means at least one scan exists, and the study takes the kind of the first
    // one.
    study.SetKind(study.GetItem(0)->Kind());
    try {
        study.SaveToXMLFile(target, true);
    } catch (const Exception& e) {
        output.Error(QStringLiteral("%1: %2").arg(target, Printable(e.Message())));
        return ExitFile;
    }
    output.Line(WroteText(target, study));
    return 0;
}

}  // namespace

// The program name is the first entry, so "study" must be the second. For example, "sorell-cli
// study show a.kzcs" matches and "sorell-cli --verbose study" does not.
bool IsStudyCommand(const QStringList& arguments) {
    return arguments.size() > 1 && arguments.at(1) == QLatin1String("study");
}

int RunStudyCommand(const QStringList& arguments, const TStudyOutput& output) {
    // --help anywhere among the study arguments is answered before any parsing, even after an
    // invalid verb.
    if (arguments.contains(QLatin1String("--help"))) {
        output.Line(StudyHelp().trimmed());
        return 0;
    }
    QString error;
    const std::optional<TStudyArguments> parsed = ParseStudyArguments(arguments, error);
    if (!parsed) {
        output.Error(error + QStringLiteral(" (see --help)"));
        return ExitUsage;
    }
    if (parsed->Verb == QLatin1String("show"))
        return Show(*parsed, output);
    if (parsed->Verb == QLatin1String("export"))
        return Export(*parsed, output);
    // The parser accepts only show, export and import, so anything reaching here is import.
    return Import(*parsed, output);
}

QString StudyHelp() {
    return QStringLiteral(
        "Study files, without an instrument:\n"
        "  sorell-cli study show FILE.kzcs\n"
        "        the study's title, kind, date, originator, scans, readings, mass or time\n"
        "        range and notes, then one line per scan\n"
        "  sorell-cli study export [--decimal-mark MARK] FILE.kzcs OUT.csv\n"
        "        the study as the program's CSV export: per reading the mass (or time) and the\n"
        "        intensity, each in double quotes; a title line before each scan when there are\n"
        "        several\n"
        "  sorell-cli study import [--decimal-mark MARK] IN.csv OUT.kzcs\n"
        "        a study file from such a CSV export, or from plain \"mass,intensity\" lines;\n"
        "        the study is titled after IN and dated now\n"
        "  --decimal-mark MARK\n"
        "        \".\" (values separated by \",\") or \",\" (values separated by \";\"); without it\n"
        "        the numbers follow the user's regional format\n"
        "export and import print one line saying what they wrote. A damaged or unreadable\n"
        "file is reported with the reader's error and exit status 1; the output file is then\n"
        "neither written nor changed.\n");
}

}  // namespace sorellcli
