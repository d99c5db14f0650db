/*
 * Turns the vexo-headsim command line into a HeadOptions value and then pushes that value into a
 * HeadSimulator. One table of names, value names and descriptions drives both the parser's option
 * list and the help text, so a new row is registered and documented at once. ParseHeadOptions only
 * checks and records values. ApplyHeadOptions writes head state, latency and fault rules, then a
 * store image, then a settings document. TcpPort, Pty, PtyLink, Seed, Verbose, Help and Version
 * are parsed here but not applied by ApplyHeadOptions.
 */
#include "tools/headsim/HeadOptions.h"

#include <QCommandLineParser>
#include <QFile>

#include "tools/headsim/HeadSimulator.h"

namespace headsim {

namespace {

// One option row; a null ValueName makes the option a flag that takes no value.
struct OptionText {
    const char* Name;
    const char* ValueName;  // nullptr: a flag
    const char* Description;
};

// Rows appear in the help text in this order.
constexpr OptionText Options[] = {
    {"tcp", "port", "Serve on 127.0.0.1 at this TCP port, as a TCP/IP serial adapter; 0 picks a free port."},
    {"pty", nullptr, "Serve on a new pseudo-terminal, as a serial line; its device path is printed."},
    {"pty-link", "path", "Keep a symbolic link to the pseudo-terminal here (it follows a hang-up)."},
    {"protocol", "n", "Head protocol version (default 8); 6 and above send ACK/NAK headers."},
    {"id", "hex", "The head's 6-byte identity as 12 hexadecimal digits (default 53494D303031)."},
    {"temperature", "celsius", "Head temperature (default 32.5; above 50 the engine refuses emission)."},
    {"interlock-open", nullptr, "The vacuum interlock is open: the source refuses to switch on."},
    {"rf-unlocked", nullptr, "The RF temperature control reports itself unlocked."},
    {"rf-fault", nullptr, "The RF amplitude monitor reads out of range, so the RF test fails."},
    {"pressure-scale", "factor", "Multiply every partial pressure of the simulated gas (default 1)."},
    {"seed", "n", "Seed of the reading noise and of fault probabilities (default 1)."},
    {"latency", "ms", "Every reply leaves this many milliseconds late (default 0)."},
    {"fault", "rule", "Put a fault into replies; repeatable; see Faults below."},
    {"settings", "file", "Store this file as settings\\settings.xml instead of the built-in document."},
    {"store", "file", "Load the head's file store from this image and save changes back to it."},
    {"verbose", nullptr, "Print every request and reply on standard error."},
    {"version", nullptr, "Print the program version and exit."},
    {"help", nullptr, "Print this help and exit."},
};

// Base 0 follows the C convention, so "0x1F" gives 31 and a leading 0 reads as octal; the bounds
// are inclusive, and value is written even when the result is false.
bool ToInt(const QString& text, int low, int high, int& value) {
    bool ok = false;
    value = text.toInt(&ok, 0);
    return ok && value >= low && value <= high;
}

// No range check here; each caller applies its own bounds.
bool ToDouble(const QString& text, double& value) {
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

}  // namespace

std::optional<HeadOptions> ParseHeadOptions(const QStringList& arguments, QString& error) {
    QCommandLineParser parser;
    // A single-dash word such as -tcp is read as the long option --tcp rather than as bundled
    // letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionText& o : Options) {
        // The description is left empty because HeadOptionsHelp builds the help text itself from
        // the same table.
        parser.addOption(o.ValueName ? QCommandLineOption(QString::fromLatin1(o.Name), QString(),
                                                          QString::fromLatin1(o.ValueName))
                                     : QCommandLineOption(QString::fromLatin1(o.Name)));
    }
    // parse() fails on an unknown option or a missing value without exiting, so the caller decides
    // what to print.
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    // The first element of arguments is taken as the program name; any further bare word is
    // rejected, and only the first is named.
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first());
        return std::nullopt;
    }

    HeadOptions options;
    // Every value error below leaves through this lambda, so the message shape stays the same
    // across options.
    const auto bad = [&error](const char* option, const QString& value) {
        error = QStringLiteral("bad value \"%1\" for --%2").arg(value, QLatin1String(option));
        return std::nullopt;
    };
    int number = 0;
    double real = 0;
    // Port 0 passes the range check; the help text gives it the meaning of a free port.
    if (parser.isSet(QStringLiteral("tcp"))) {
        if (!ToInt(parser.value(QStringLiteral("tcp")), 0, 65535, number)) {
            return bad("tcp", parser.value(QStringLiteral("tcp")));
        }
        options.TcpPort = static_cast<quint16>(number);
    }
    // --pty-link alone also turns on the pseudo-terminal.
    options.Pty = parser.isSet(QStringLiteral("pty")) || parser.isSet(QStringLiteral("pty-link"));
    options.PtyLink = parser.value(QStringLiteral("pty-link"));
    if (parser.isSet(QStringLiteral("protocol"))) {
        // Parses straight into options.Protocol; on failure the half-filled options are discarded
        // anyway.
        if (!ToInt(parser.value(QStringLiteral("protocol")), 0, 255, options.Protocol)) {
            return bad("protocol", parser.value(QStringLiteral("protocol")));
        }
    }
    if (parser.isSet(QStringLiteral("id"))) {
        const QByteArray hex = parser.value(QStringLiteral("id")).toLatin1();
        options.Id = QByteArray::fromHex(hex);
        // fromHex skips characters that are not hex digits, so the bytes are encoded again and
        // compared with the lowercased input: "12:34:56:78:9a:bc" decodes to six bytes but encodes
        // back as "123456789abc" and is refused, while uppercase digits pass.
        if (options.Id.size() != 6 || options.Id.toHex() != hex.toLower()) {
            return bad("id", parser.value(QStringLiteral("id")));
        }
    }
    if (parser.isSet(QStringLiteral("temperature"))) {
        // Accepts any finite-looking reading within ±2000.
        if (!ToDouble(parser.value(QStringLiteral("temperature")), real) || real < -2000 || real > 2000) {
            return bad("temperature", parser.value(QStringLiteral("temperature")));
        }
        options.Temperature = real;
    }
    options.InterlockOpen = parser.isSet(QStringLiteral("interlock-open"));
    options.RFUnlocked = parser.isSet(QStringLiteral("rf-unlocked"));
    options.RFFault = parser.isSet(QStringLiteral("rf-fault"));
    if (parser.isSet(QStringLiteral("pressure-scale"))) {
        // Zero is allowed; only negative factors are refused.
        if (!ToDouble(parser.value(QStringLiteral("pressure-scale")), options.PressureScale) ||
            options.PressureScale < 0) {
            return bad("pressure-scale", parser.value(QStringLiteral("pressure-scale")));
        }
    }
    if (parser.isSet(QStringLiteral("seed"))) {
        bool ok = false;
        // Also base 0, so a hex seed such as 0x10 is accepted.
        options.Seed = parser.value(QStringLiteral("seed")).toULongLong(&ok, 0);
        if (!ok) {
            return bad("seed", parser.value(QStringLiteral("seed")));
        }
    }
    if (parser.isSet(QStringLiteral("latency"))) {
        // Latency is bounded to 0 to 600000 ms.
        if (!ToInt(parser.value(QStringLiteral("latency")), 0, 600000, options.LatencyMs)) {
            return bad("latency", parser.value(QStringLiteral("latency")));
        }
    }
    // Each --fault occurrence is parsed in command-line order, and the first bad rule stops
    // parsing with its own reason.
    for (const QString& text : parser.values(QStringLiteral("fault"))) {
        QString why;
        const std::optional<FaultRule> rule = ParseFaultRule(text, why);
        if (!rule) {
            error = QStringLiteral("--fault %1: %2").arg(text, why);
            return std::nullopt;
        }
        options.Faults.append(*rule);
    }
    // An unset path stays empty, which ApplyHeadOptions takes as "not given".
    options.SettingsFile = parser.value(QStringLiteral("settings"));
    options.StoreFile = parser.value(QStringLiteral("store"));
    options.Verbose = parser.isSet(QStringLiteral("verbose"));
    options.Help = parser.isSet(QStringLiteral("help"));
    options.Version = parser.isSet(QStringLiteral("version"));
    return options;
}

QString HeadOptionsHelp() {
    QString text = QStringLiteral(
        "Usage: vexo-headsim [options]\n"
        "A simulated Vexo instrument head. It answers the head protocol (DLE frames with CRC-16)\n"
        "on a loopback TCP port and/or a pseudo-terminal, with a residual-gas spectrum that\n"
        "follows the RF DAC word, and a file store holding settings\\settings.xml. It prints\n"
        "\"tcp port N\" and \"pty PATH\" lines, then \"ready\", and serves until killed.\n"
        "Example: vexo-headsim --tcp 0 --pty\n\nOptions:\n");
    for (const OptionText& o : Options) {
        QString name = QStringLiteral("  --%1").arg(QLatin1String(o.Name));
        if (o.ValueName) {
            name += QStringLiteral(" <%1>").arg(QLatin1String(o.ValueName));
        }
        // leftJustified pads to 28 characters but does not cut a longer name, and the added space
        // keeps name and description apart either way.
        text += name.leftJustified(28) + QLatin1Char(' ') + QLatin1String(o.Description) + QLatin1Char('\n');
    }
    text += QLatin1Char('\n') + FaultHelp();
    text += QStringLiteral("Examples: --fault nak,opcode=0x61   --fault delay=7000,opcode=0x01,count=1   "
                           "--fault drop,rate=0.05\n");
    return text;
}

bool ApplyHeadOptions(const HeadOptions& options, HeadSimulator& simulator, QString& error) {
    HeadState& state = simulator.State();
    // Protocol is always written because it has a default; Id and Temperature are written only
    // when given.
    state.Protocol = options.Protocol;
    if (!options.Id.isEmpty()) {
        state.Id = options.Id;
    }
    if (options.Temperature) {
        state.TemperatureC = *options.Temperature;
    }
    // The options name the fault conditions, while the state names the healthy ones, hence the
    // negation.
    state.InterlockClosed = !options.InterlockOpen;
    state.RFLocked = !options.RFUnlocked;
    state.RFFault = options.RFFault;
    state.PressureScale = options.PressureScale;
    simulator.SetReplyLatency(options.LatencyMs);
    // Rules are added to whatever the simulator already holds; nothing is cleared first.
    for (const FaultRule& rule : options.Faults) {
        simulator.AddFaultRule(rule);
    }

    // A store path that does not exist yet is not an error; nothing is loaded.
    if (!options.StoreFile.isEmpty() && QFile::exists(options.StoreFile)) {
        QFile file(options.StoreFile);
        // One message covers both an unreadable file and an image that SetImage rejects.
        if (!file.open(QIODevice::ReadOnly) || !simulator.Model().Store().SetImage(file.readAll())) {
            error = QStringLiteral("%1 is not a head store image of %2 bytes")
                        .arg(options.StoreFile)
                        .arg(HeadFileStore::MemorySize);
            return false;
        }
    }
    // This runs after any store image was loaded, so with both options the settings document goes
    // into a store that Format() has just run on.
    if (!options.SettingsFile.isEmpty()) {
        QFile file(options.SettingsFile);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read %1: %2").arg(options.SettingsFile, file.errorString());
            return false;
        }
        HeadFileStore& store = simulator.Model().Store();
        store.Format();
        // The path uses a backslash, matching the name given in the help text.
        if (!simulator.Model().StoreTextFile(QStringLiteral("settings\\settings.xml"), file.readAll())) {
            error = QStringLiteral("%1 does not fit into the head's file store").arg(options.SettingsFile);
            return false;
        }
    }
    return true;
}

}  // namespace headsim
