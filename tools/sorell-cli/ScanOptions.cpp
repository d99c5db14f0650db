/*
 * Parses the scan part of the sorell-cli command line: the word "scan", then a kind, then options
 * checked against that kind and against their value ranges, and a last check once every argument
 * is read. TakeScanWord and TakeScanOption each look at one argument and return false to hand back
 * an argument that is not theirs. When the argument is theirs but wrong, they set `error` and
 * still return true, so "not mine" and "mine but bad" stay apart. The kind has to be known before
 * any option is accepted, and a table limits which kinds each option may be used with.
 */
#include "tools/sorell-cli/ScanOptions.h"

#include "app/acquisition/AnalogueAcquisition.h"
#include "app/acquisition/ScanSliders.h"
#include "app/acquisition/TrendAcquisition.h"
#include "foundation/NumberFormats.h"

namespace sorellcli {

namespace {

using enum TScanKind;

// Pairs a kind with its command-line word; both lookups search KindNames from the start, so a kind
// without an entry can neither be parsed nor named.
struct TKindName {
    TScanKind Kind;
    const char* Name;
};
// None has no entry: an unknown word parses as None, and ScanKindName(None) returns an empty
// string.
constexpr TKindName KindNames[] = {
    {Analogue, "analogue"},
    {Histogram, "histogram"},
    {Trend, "trend"},
    {Leak, "leak"},
};

// The kinds each option applies to; an option given for another kind is a usage error.
struct TOptionKinds {
    const char* Option;
    QList<TScanKind> Kinds;
};
// For example, "--step" lists only Analogue, so "scan histogram --step 0.1" is refused with
// "--step does not apply to a histogram scan"; "--duration", "--gain", "--sem" and "--out" are
// absent and so are accepted for every kind.
const TOptionKinds OptionKinds[] = {
    {"--from", {Analogue, Histogram}},
    {"--to", {Analogue, Histogram}},
    {"--step", {Analogue}},
    {"--passes", {Analogue, Histogram, Trend}},
    {"--continuous", {Analogue, Histogram, Trend}},
    {"--masses", {Trend}},
    {"--interval", {Trend}},
    {"--mass", {Leak}},
};

// Inclusive upper bound for masses, passes and intervals given as whole numbers; "--from 100001"
// is refused, as is "--from 0", whose lower bound is 1.
constexpr int LargestWholeNumber = 100000;

// On success, i is moved onto the value, so the caller continues after it; when the option is the
// last argument, i stays put and the error names the option.
bool TakeValue(const QStringList& arguments, int& i, QString& value, QString& error) {
    if (i + 1 >= arguments.size()) {
        error = arguments.at(i) + QStringLiteral(" needs a value");
        return false;
    }
    value = arguments.at(++i);
    return true;
}

// The option name is copied before TakeValue moves i, because the error must name the option and
// not its value. toInt fails on "12.5" or "abc", and both bounds are inclusive, so "--from 0"
// gives "--from wants a whole number from 1 to 100000, not "0"".
bool TakeWhole(const QStringList& arguments, int& i, int minimum, int maximum, int& result, QString& error) {
    const QString option = arguments.at(i);
    QString value;
    if (!TakeValue(arguments, i, value, error))
        return false;
    bool ok = false;
    result = value.toInt(&ok);
    if (!ok || result < minimum || result > maximum) {
        error = QStringLiteral("%1 wants a whole number from %2 to %3, not \"%4\"")
                    .arg(option)
                    .arg(minimum)
                    .arg(maximum)
                    .arg(value);
        return false;
    }
    return true;
}

// Clears the list first, so a repeated --masses replaces the earlier one. Each comma-separated
// part is trimmed and read in the transport number format and must be above 0, so "18,,32" and
// "18,-2" both fail.
bool TakeMasses(const QStringList& arguments, int& i, QList<double>& masses, QString& error) {
    QString value;
    if (!TakeValue(arguments, i, value, error))
        return false;
    masses.clear();
    for (const QString& part : value.split(u',')) {
        double mass = 0;
        if (!TryStrToFloat(part.trimmed(), mass, TransportFormat()) || mass <= 0) {
            error = QStringLiteral("--masses wants masses separated by commas, such as 18,28,32, not \"%1\"")
                        .arg(value);
            return false;
        }
        masses << mass;
    }
    // The count is checked only after every part has been parsed, so a list that is both too long
    // and badly written reports the format error.
    if (masses.size() > TTrendAcquisition::GridRows) {
        error = QStringLiteral("--masses takes at most %1 masses").arg(TTrendAcquisition::GridRows);
        return false;
    }
    return true;
}

// Only names listed here reach TakeScanOption's branches; any other argument is handed back as not
// a scan option.
const char* const ScanOptionNames[] = {"--from",       "--to",     "--step",     "--passes",
                                       "--continuous", "--masses", "--interval", "--mass",
                                       "--duration",   "--gain",   "--sem",      "--out"};

bool IsScanOption(const QString& Option) {
    for (const char* name : ScanOptionNames) {
        if (Option == QLatin1String(name))
            return true;
    }
    return false;
}

// Options not in the table apply to every kind.
bool ScanOptionAppliesTo(const QString& Option, TScanKind Kind) {
    // The first entry whose name matches decides the answer.
    for (const TOptionKinds& entry : OptionKinds) {
        if (Option == QLatin1String(entry.Option))
            return entry.Kinds.contains(Kind);
    }
    return true;
}

}  // namespace

// The match is exact and case-sensitive, so "Analogue" is not a kind.
TScanKind ScanKindFromName(const QString& Name) {
    for (const TKindName& kind : KindNames) {
        if (Name == QLatin1String(kind.Name))
            return kind.Kind;
    }
    return None;
}

QString ScanKindName(TScanKind Kind) {
    for (const TKindName& kind : KindNames) {
        if (kind.Kind == Kind)
            return QString::fromLatin1(kind.Name);
    }
    return {};
}

// Without a scan, only "scan" starts one, and only if no engine command came before it; otherwise
// the word is handed back, so in "CMD scan" the word "scan" is treated as a command. The next word
// is the kind. After that, any plain word, as in "scan trend CMD", is an error.
bool TakeScanWord(std::optional<TScanOptions>& scan, bool commandsGiven, const QString& argument,
                  QString& error) {
    if (!scan) {
        if (commandsGiven || argument != QLatin1String("scan"))
            return false;
        scan.emplace();
        return true;
    }
    if (scan->Kind == None) {
        scan->Kind = ScanKindFromName(argument);
        // The kind stays None after an unknown name; the error is set and the word counts as
        // taken.
        if (scan->Kind == None)
            error = QStringLiteral("scan wants a kind: analogue, histogram, trend or leak, not \"%1\"")
                        .arg(argument);
        return true;
    }
    error = QStringLiteral("a scan takes no engine commands, not \"%1\"").arg(argument);
    return true;
}

// Every branch only sets `error` on a bad value and the function returns true all the same, so the
// caller must look at `error`.
bool TakeScanOption(const QStringList& arguments, int& i, TScanOptions& options, QString& error) {
    const QString& option = arguments.at(i);
    if (!IsScanOption(option))
        return false;
    // The kind must come first, so "scan --from 5 analogue" stops here.
    if (options.Kind == None) {
        error = QStringLiteral("scan wants a kind right after it: analogue, histogram, trend or leak");
        return true;
    }
    if (!ScanOptionAppliesTo(option, options.Kind)) {
        error = QStringLiteral("%1 does not apply to a %2 scan").arg(option, ScanKindName(options.Kind));
        return true;
    }
    QString value;
    if (option == QLatin1String("--from")) {
        TakeWhole(arguments, i, 1, LargestWholeNumber, options.From, error);
    } else if (option == QLatin1String("--to")) {
        TakeWhole(arguments, i, 1, LargestWholeNumber, options.To, error);
    } else if (option == QLatin1String("--mass")) {
        TakeWhole(arguments, i, 1, LargestWholeNumber, options.Mass, error);
    } else if (option == QLatin1String("--interval")) {
        TakeWhole(arguments, i, 1, LargestWholeNumber, options.Interval, error);
    } else if (option == QLatin1String("--gain")) {
        TakeWhole(arguments, i, GainMinimum, GainReachableMaximum, options.Gain, error);
    } else if (option == QLatin1String("--passes")) {
        // PassesGiven is set before the value is parsed, so it is true even when the value is
        // rejected.
        options.PassesGiven = true;
        TakeWhole(arguments, i, 1, LargestWholeNumber, options.Passes, error);
    } else if (option == QLatin1String("--continuous")) {
        // 0 passes means running until Ctrl+C or --duration; whichever of --passes and
        // --continuous comes last wins.
        options.PassesGiven = true;
        options.Passes = 0;
    } else if (option == QLatin1String("--masses")) {
        TakeMasses(arguments, i, options.Masses, error);
    } else if (option == QLatin1String("--sem")) {
        // Beyond the range, the value must lie a whole number of SEMStep above SEMMinimum; a value
        // off that grid gets a message naming only the minimum and the maximum.
        if (TakeWhole(arguments, i, SEMMinimum, SEMReachableMaximum, options.SEM, error) &&
            (options.SEM - SEMMinimum) % SEMStep != 0)
            error =
                QStringLiteral("--sem wants %1 (off) or %2 volts").arg(SEMMinimum).arg(SEMReachableMaximum);
    } else if (option == QLatin1String("--step")) {
        // The step is compared as text with the allowed increments, so "0.10" is refused even
        // though it equals 0.1.
        if (TakeValue(arguments, i, options.Step, error) &&
            !TAnalogueAcquisition::Increments().contains(options.Step))
            error = QStringLiteral("--step wants one of %1, not \"%2\"")
                        .arg(TAnalogueAcquisition::Increments().join(QStringLiteral(", ")), options.Step);
    } else if (option == QLatin1String("--duration")) {
        // The value is read in the transport number format; 0, a negative value or text that
        // cannot be read is refused.
        if (TakeValue(arguments, i, value, error) &&
            (!TryStrToFloat(value, options.Duration, TransportFormat()) || options.Duration <= 0))
            error = QStringLiteral("--duration wants seconds above 0, not \"%1\"").arg(value);
    } else if (option == QLatin1String("--out")) {
        // Only the suffix is checked, and case matters, so "run.CSV" is refused.
        if (TakeValue(arguments, i, options.Out, error) && !options.Out.endsWith(QLatin1String(".kzcs")) &&
            !options.Out.endsWith(QLatin1String(".csv")))
            error = QStringLiteral("--out wants FILE.kzcs or FILE.csv, not \"%1\"").arg(options.Out);
    }
    return true;
}

// From and To are compared only for the two kinds that use them; equal values pass, while "--from
// 40 --to 20" gives "--to 20 lies below --from 40".
bool CheckScanOptions(const TScanOptions& options, QString& error) {
    if (options.Kind == None) {
        error = QStringLiteral("scan wants a kind: analogue, histogram, trend or leak");
        return false;
    }
    if ((options.Kind == Analogue || options.Kind == Histogram) && options.To < options.From) {
        error = QStringLiteral("--to %1 lies below --from %2").arg(options.To).arg(options.From);
        return false;
    }
    return true;
}

// The defaults and limits shown here are written out by hand; they must be changed together with
// the TScanOptions defaults and the OptionKinds table.
QString ScanHelp() {
    return QStringLiteral(
        "Scans, as the program's scan windows run them:\n"
        "  sorell-cli LINK scan analogue [--from M] [--to M] [--step S] [--passes N | --continuous]\n"
        "  sorell-cli LINK scan histogram [--from M] [--to M] [--passes N | --continuous]\n"
        "  sorell-cli LINK scan trend [--masses M,M,...] [--interval SECONDS] [--passes ROUNDS]\n"
        "  sorell-cli LINK scan leak [--mass M]\n"
        "  --from, --to      whole masses of the range (default 10 to 50)\n"
        "  --step            the analogue increment: 0.2, 0.1 (default), 0.05, 0.02 or 0.01\n"
        "  --passes N        passes of an analogue or histogram scan (default 1), rounds of a\n"
        "                    trend; --continuous runs until Ctrl+C or --duration (a trend and a\n"
        "                    leak scan always do unless limited)\n"
        "  --masses          up to five masses of a trend (default 18,28,32)\n"
        "  --interval        whole seconds between the starts of two trend rounds (default 5)\n"
        "  --mass            the whole mass a leak scan follows (default 44)\n"
        "  --duration SECONDS  stop the scan after this time\n"
        "  --gain POSITION   gain slider position 0 (\"100M x2\") to 4 (\"10G x16\")\n"
        "  --sem VOLTS       700 (SEM off) or 800\n"
        "                    without --gain or --sem the positions follow the instrument's\n"
        "                    selected settings, as in the windows\n"
        "  --out FILE        write the study when the scan ends: FILE.kzcs (the program's study\n"
        "                    file, opened by its import window) or FILE.csv; while the scan runs\n"
        "                    a recovery copy is kept below the data folder\n"
        "Each reading is printed as it comes: mass and current (analogue, histogram), time, mass\n"
        "title and current (trend), time and current (leak), separated by tabs.\n");
}

}  // namespace sorellcli
