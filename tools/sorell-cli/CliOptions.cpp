/*
 * Turns the command line of sorell-cli into a TCliOptions, or into an error text and no value.
 * Arguments are read left to right from index 1. Words without a leading "--" first go to the scan
 * parser, and become engine commands if it does not take them. Each known option sets a field, and
 * options that need a value take the next argument. After a bare "--", every argument is a
 * command. When the loop is done, the parser checks that a link was chosen (unless only help or
 * the version was asked for) and then checks the scan options.
 */
#include "tools/sorell-cli/CliOptions.h"

namespace sorellcli {

namespace {

// One day in seconds, 86400: the largest value --timeout accepts.
constexpr int LongestTimeout = 24 * 60 * 60;

// This advances i onto the value, so the caller's ++i moves on to the argument after it. For
// example, with "prog --tcp h:1" and i = 1, i becomes 2 and the value is "h:1". An option given as
// the last argument fails with "needs a value".
bool TakeValue(const QStringList& arguments, int& i, const QString& option, QString& value, QString& error) {
    if (i + 1 >= arguments.size()) {
        error = option + QStringLiteral(" needs a value");
        return false;
    }
    value = arguments.at(++i);
    return true;
}

// Giving the same link option twice is refused as well, because only None lets a choice through.
bool ChooseLink(TCliOptions& options, TLinkChoice link, QString& error) {
    if (options.Link != TLinkChoice::None) {
        error = QStringLiteral("give only one of --tcp, --serial and --virtual");
        return false;
    }
    options.Link = link;
    return true;
}

bool ParseHostPort(const QString& text, TCliOptions& options, QString& error) {
    // lastIndexOf keeps any colons inside the host part. Because the colon must come after
    // position 0, the host cannot be empty. "localhost:4001" gives host "localhost" and port 4001,
    // while ":4001", "h:0", "h:70000" and "h" are all refused.
    const qsizetype colon = text.lastIndexOf(u':');
    bool ok = false;
    const uint port = colon > 0 ? text.mid(colon + 1).toUInt(&ok) : 0;
    if (colon <= 0 || !ok || port == 0 || port > 65535) {
        error = QStringLiteral("--tcp wants HOST:PORT with a port from 1 to 65535, not \"%1\"").arg(text);
        return false;
    }
    options.Host = text.left(colon);
    options.Port = static_cast<quint16>(port);
    return true;
}

}  // namespace

std::optional<TCliOptions> ParseCliOptions(const QStringList& arguments, QString& error) {
    TCliOptions options;
    bool commandsOnly = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A single-dash word such as "-v" is not an option here; it goes to the scan parser or
        // becomes a command.
        if (commandsOnly || !argument.startsWith(QLatin1String("--"))) {
            // TakeScanWord is told whether commands were already collected. A true result with an
            // error text set ends parsing; a true result with an empty error means the word was
            // taken; a false result makes the word a command.
            if (!commandsOnly && TakeScanWord(options.Scan, !options.Commands.isEmpty(), argument, error)) {
                if (!error.isEmpty())
                    return std::nullopt;
                continue;
            }
            options.Commands.append(argument);
            continue;
        }
        QString value;
        if (argument == QLatin1String("--")) {
            // From here on, even "--tcp" or "--help" is passed through as a command. A second "--"
            // becomes a command too.
            commandsOnly = true;
        } else if (argument == QLatin1String("--tcp")) {
            // The checks short-circuit in this order, so a second link option is reported before
            // its missing or malformed value.
            if (!ChooseLink(options, TLinkChoice::Tcp, error) ||
                !TakeValue(arguments, i, argument, value, error) || !ParseHostPort(value, options, error))
                return std::nullopt;
        } else if (argument == QLatin1String("--serial")) {
            if (!ChooseLink(options, TLinkChoice::Serial, error) ||
                !TakeValue(arguments, i, argument, options.Device, error))
                return std::nullopt;
        } else if (argument == QLatin1String("--virtual")) {
            if (!ChooseLink(options, TLinkChoice::Virtual, error))
                return std::nullopt;
        } else if (argument == QLatin1String("--timeout")) {
            if (!TakeValue(arguments, i, argument, value, error))
                return std::nullopt;
            bool ok = false;
            // toInt accepts only a whole number, so "1.5" and "30s" fail here. Together with the
            // range check, this keeps Timeout between 1 and 86400.
            options.Timeout = value.toInt(&ok);
            if (!ok || options.Timeout < 1 || options.Timeout > LongestTimeout) {
                error = QStringLiteral("--timeout wants whole seconds from 1 to %1, not \"%2\"")
                            .arg(LongestTimeout)
                            .arg(value);
                return std::nullopt;
            }
        } else if (argument == QLatin1String("--settings")) {
            if (!TakeValue(arguments, i, argument, options.SettingsFile, error))
                return std::nullopt;
        } else if (argument == QLatin1String("--no-settings")) {
            options.LoadSettings = false;
        } else if (argument == QLatin1String("--no-rf-test")) {
            options.RFTest = false;
        } else if (argument == QLatin1String("--verbose")) {
            options.Verbose = true;
        } else if (argument == QLatin1String("--client-log")) {
            options.ClientLog = true;
        } else if (argument == QLatin1String("--help")) {
            options.Help = true;
        } else if (argument == QLatin1String("--version")) {
            options.Version = true;
        } else if (options.Scan && TakeScanOption(arguments, i, *options.Scan, error)) {
            if (!error.isEmpty())
                return std::nullopt;
        } else {
            error = QStringLiteral("unknown option %1").arg(argument);
            return std::nullopt;
        }
    }
    // Help and version can be asked for without naming a link. Any other run must choose one.
    if (options.Link == TLinkChoice::None && !options.Help && !options.Version) {
        error = QStringLiteral("say where the instrument is: --tcp HOST:PORT, --serial DEVICE or --virtual");
        return std::nullopt;
    }
    // With --help the scan options are not checked, so a help request is answered even when those
    // options are incomplete.
    if (options.Scan && !options.Help && !CheckScanOptions(*options.Scan, error))
        return std::nullopt;
    return options;
}

// The text is fixed and is not built from the parser. Option names, ranges and exit statuses
// described here have to be changed by hand whenever ParseCliOptions or the program's exit paths
// change.
QString CliHelp() {
    return QStringLiteral(
        "Usage: sorell-cli (--tcp HOST:PORT | --serial DEVICE | --virtual) [options] [COMMAND...]\n"
        "\n"
        "Works a Vexo residual gas analyser from a shell through Sorell's client and engine, the\n"
        "way the program's windows do. Each COMMAND is one engine text command, for example\n"
        "\"READ ID\", \"SET AMP_GAIN 100M 5\", \"READ ELECTROMETER 28\" or \"ASCAN 1 50 0.1 0\".\n"
        "Without commands on the command line, commands are read from standard input, one a line;\n"
        "empty lines and lines starting with '#' are skipped.\n"
        "\n"
        "Over TCP/IP or a serial port the instrument's identity is read and its settings are\n"
        "loaded first, as the program loads them, and the head is given the RF frequency of\n"
        "the default settings, so that the emission can be switched on.\n"
        "\n"
        "Each reply is printed on standard output as the engine gives it (a reply of several lines\n"
        "keeps its lines). An ASCAN prints its start reply, then one reading a line, then\n"
        "Finished; Ctrl+C stops it (STOP is sent) and ends the program.\n"
        "\n"
        "Where the instrument is:\n"
        "  --tcp HOST:PORT   the TCP/IP serial adapter of the instrument (or vexo-headsim --tcp)\n"
        "  --serial DEVICE   a serial port, for example /dev/ttyUSB0 (or the terminal of\n"
        "                    vexo-headsim --pty)\n"
        "  --virtual         the virtual instrument: no hardware, readings from a stored spectrum\n"
        "                    (virtualscan.csv beside the program or in <prefix>/share/sorell)\n"
        "\n"
        "Options:\n"
        "  --timeout SECONDS how long to wait for each reply before the command fails with\n"
        "                    \"Time out\" (default 30)\n"
        "  --settings FILE   the instrument's settings document to use when neither the settings\n"
        "                    server, nor a file named after the serial number (beside the program or\n"
        "                    in $XDG_DATA_HOME/Quarvex/Vexo Server/instrument_settings/), nor the\n"
        "                    head's own file store has it\n"
        "  --no-settings     do not load the instrument's settings after connecting (raw engine\n"
        "                    commands only; the emission then needs SET RF_FREQ first)\n"
        "  --no-rf-test      do not run the RF test before the emission is switched on\n"
        "  --verbose         print the engine's log and the texts crossing between client and\n"
        "                    engine on standard error\n"
        "  --client-log      write the client's daily log below the data folder\n"
        "                    ($XDG_DATA_HOME/Quarvex/Vexo Server/Logs/)\n"
        "  --help            this text\n"
        "  --version         the program's version\n"
        "  --                every argument after this one is a command\n"
        "\n"
        "Messages the program would show in a window are printed on standard error; questions\n"
        "take their preselected answer.\n"
        "\n"
        "Exit status: 0 when every command succeeded; 1 when a command failed or timed out (the\n"
        "error text is printed on standard error and later commands are not sent); 2 for a usage\n"
        "error or a link that cannot be used; 130 after Ctrl+C.\n");
}

}  // namespace sorellcli
