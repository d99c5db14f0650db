// sorell-cli: its command line, and the built program working the simulated head over
// loopback TCP: replies on standard output, failures and time-outs on standard error with a
// non-zero exit, commands from standard input.
#include <chrono>
#include <csignal>
#include <sys/types.h>

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "engine/CommandCodes.h"
#include "tests/support/EventLoop.h"
#include "tools/headsim/HeadSimulator.h"
#include "tools/sorell-cli/CliOptions.h"

using namespace std::chrono_literals;
using sorellcli::ParseCliOptions;
using sorellcli::TLinkChoice;

namespace {

// Over TCP/IP and serial links the settings are loaded first; the simulated head has them.
const QString LoadedFromHead =
    "sorell-cli: Settings for the instrument have been successfully loaded from the instrument head.\n";

// Exit stays at -1 when the program cannot be started, since Run then returns a default TRun, and
// also when it ends by crashing or by a signal, so no expected exit code can match by accident.
struct TRun {
    int Exit = -1;
    QString Out;
    QString Err;
};

}  // namespace

// Checks ParseCliOptions against a table of cases. A failing case compares only the error text. A
// passing case compares the link, host, port and command list, and checks that the timeout falls
// back to 30 seconds.
TEST(SorellCliOptions, ParseTheLinkAndTheCommands) {
    struct Case {
        const char* name;
        QStringList arguments;
        bool ok;
        TLinkChoice link;
        QString host;
        int port;
        QStringList commands;
        QString error;
    };
    // "--" ends option parsing, so "--odd" becomes a command. The serial case gives no commands,
    // which leaves the list empty so they are read from standard input. A missing port and port 0
    // both quote the whole HOST:PORT argument back.
    const Case cases[] = {
        {"tcp with commands",
         {"--tcp", "127.0.0.1:10001", "READ ID", "READ TEMP"},
         true,
         TLinkChoice::Tcp,
         "127.0.0.1",
         10001,
         {"READ ID", "READ TEMP"},
         ""},
        {"serial, commands from input",
         {"--serial", "/dev/ttyUSB0"},
         true,
         TLinkChoice::Serial,
         "",
         0,
         {},
         ""},
        {"commands after --", {"--virtual", "--", "--odd"}, true, TLinkChoice::Virtual, "", 0, {"--odd"}, ""},
        {"no link",
         {"READ ID"},
         false,
         TLinkChoice::None,
         "",
         0,
         {},
         "say where the instrument is: --tcp HOST:PORT, --serial DEVICE or --virtual"},
        {"two links",
         {"--tcp", "h:1", "--virtual"},
         false,
         TLinkChoice::None,
         "",
         0,
         {},
         "give only one of --tcp, --serial and --virtual"},
        {"port missing",
         {"--tcp", "rga-lab2"},
         false,
         TLinkChoice::None,
         "",
         0,
         {},
         "--tcp wants HOST:PORT with a port from 1 to 65535, not \"rga-lab2\""},
        {"port zero",
         {"--tcp", "h:0"},
         false,
         TLinkChoice::None,
         "",
         0,
         {},
         "--tcp wants HOST:PORT with a port from 1 to 65535, not \"h:0\""},
        {"timeout not a number",
         {"--tcp", "h:1", "--timeout", "soon"},
         false,
         TLinkChoice::None,
         "",
         0,
         {},
         "--timeout wants whole seconds from 1 to 86400, not \"soon\""},
        {"value missing", {"--serial"}, false, TLinkChoice::None, "", 0, {}, "--serial needs a value"},
        {"unknown option",
         {"--tcp", "h:1", "--fast"},
         false,
         TLinkChoice::None,
         "",
         0,
         {},
         "unknown option --fast"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // The list begins with the program name, as argv would, so each case holds only the
        // arguments that follow it.
        const auto options = ParseCliOptions(QStringList{"sorell-cli"} + c.arguments, error);
        // ASSERT rather than EXPECT, so that a wrong outcome ends the case before the empty
        // optional is dereferenced. The parser's error text is printed to show why it refused.
        ASSERT_EQ(options.has_value(), c.ok) << error.toStdString();
        if (!c.ok) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_EQ(options->Link, c.link);
        EXPECT_EQ(options->Host, c.host);
        EXPECT_EQ(options->Port, c.port);
        EXPECT_EQ(options->Commands, c.commands);
        // No passing case gives --timeout, so 30 can only come from the parser's default.
        EXPECT_EQ(options->Timeout, 30);
    }
}

// Each test gets its own simulated head, listening on port 0 so that the system picks a free port.
// Tcp() builds the --tcp argument from the port actually bound, and the head only answers while
// this process's event loop turns.
class SorellCliProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Sim.ListenTcp(0)) << Sim.ErrorString().toStdString(); }

    QStringList Tcp() const { return {"--tcp", QStringLiteral("127.0.0.1:%1").arg(Sim.TcpPort())}; }

    // Runs the program while the simulated head serves it from this event loop.
    TRun Run(const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        process.start(QStringLiteral(SORELL_CLI_EXECUTABLE), arguments);
        // If the program fails to start, the default TRun is returned: Exit -1 and both streams
        // empty.
        if (!process.waitForStarted(10000))
            return {};
        process.write(input);
        // Closing the write channel gives the program end of file after the last input line. A
        // program that reads commands from standard input would otherwise wait for more.
        process.closeWriteChannel();
        // The wait goes through testsupport::WaitUntil, under the 60 s limit, rather than
        // QProcess's blocking wait. The simulated head answers from this event loop, which the
        // header comment says must keep turning.
        testsupport::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 60s);
        // A crash or a death by signal is mapped to -1 rather than a real exit code.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    // Every test starts from a fresh simulated head, so state changed by one test does not reach
    // another.
    headsim::HeadSimulator Sim{5};
};

// Replies appear one per line in command order, and SET answers OK. READ SOFTVER accounts for two
// of the lines. On success, standard error holds only the settings notice.
TEST_F(SorellCliProgram, PrintsEachReplyAndExitsZero) {
    const TRun run = Run(Tcp() + QStringList{"READ ID", "SET AMP_GAIN 1G 5", "READ SOFTVER", "READ TEMP"});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, "53494D303031\nOK\n0.1.0.0\nVXH-SIM 2.4:8\n32.5\n");
    EXPECT_EQ(run.Err, LoadedFromHead);
}

TEST_F(SorellCliProgram, WorksAHeadOnASerialDevice) {
    // The simulated head's pseudo-terminal stands in for a serial port at 38400 baud.
    ASSERT_TRUE(Sim.OpenPty()) << Sim.ErrorString().toStdString();
    // The same commands over the pseudo-terminal give the same replies as over TCP, along with the
    // same settings notice.
    const TRun run = Run({"--serial", Sim.PtyPath(), "READ ID", "SET AMP_GAIN 1G 5", "READ TEMP"});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, "53494D303031\nOK\n32.5\n");
    EXPECT_EQ(run.Err, LoadedFromHead);
}

TEST_F(SorellCliProgram, ReadsCommandsFromStandardInput) {
    // The RF test that guards the emission needs the head's RF frequency first.
    const TRun run = Run(Tcp(), "# a histogram\nSET RF_FREQ 2.1288\nSET Emission 1 86\n\n"
                                "READ ELECTROMETER 10\nREAD ELECTROMETER 11\n");
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    // SkipEmptyParts drops the empty piece after the final newline.
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    // Four lines for the four commands: the "#" line and the blank line produce no output.
    ASSERT_EQ(lines.size(), 4) << run.Out.toStdString();
    EXPECT_EQ(lines[0], "OK");
    EXPECT_EQ(lines[1], "OK");
    for (const QString& reading : lines.mid(2)) {
        bool number = false;
        reading.toDouble(&number);
        EXPECT_TRUE(number) << reading.toStdString();
    }
    // The simulator's own state confirms that SET Emission reached the head, not just that OK was
    // printed.
    EXPECT_TRUE(Sim.State().EmissionOn);
}

// A failed command gives exit code 1, unlike the 2 used for usage errors. Output from before the
// failure is kept, and the head's error text follows the command it answered.
TEST_F(SorellCliProgram, StopsAtTheFirstFailureWithItsText) {
    const TRun run = Run(Tcp() + QStringList{"READ TEMP", "FOO BAR", "READ RF_TEMP"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Out, "32.5\n") << "nothing after the failure is sent";
    EXPECT_EQ(run.Err, LoadedFromHead + "sorell-cli: FOO BAR: Error: unknown command\n");
}

TEST_F(SorellCliProgram, ASilentHeadEndsInATimeOut) {
    Sim.SetReplyLatency(3000);
    // A reply latency of 3000 ms is longer than --timeout 1, so READ TEMP times out. --no-settings
    // skips the settings load, so no notice appears and the time-out falls on the command itself.
    const TRun run = Run(Tcp() + QStringList{"--no-settings", "--timeout", "1", "READ TEMP"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Out.isEmpty());
    EXPECT_EQ(run.Err, "sorell-cli: READ TEMP: Time out\n");
}

TEST_F(SorellCliProgram, UsageErrorsAndHelp) {
    struct Case {
        QStringList arguments;
        int exit;
        QString expected;  // in the output (help) or the error stream
    };
    // Help exits 0. A missing link and a serial device that does not exist exit 2. The expected
    // text is searched in both streams together, since help and errors may go to different ones.
    const Case cases[] = {
        {{"--help"}, 0, "Usage: sorell-cli (--tcp HOST:PORT | --serial DEVICE | --virtual)"},
        {{"READ ID"}, 2, "sorell-cli: say where the instrument is"},
        // The virtual instrument needs no link: it answers at once.
        {{"--virtual", "READ ID"}, 0, "VIRTUAL"},
        {{"--serial", "/dev/no-such-port", "READ ID"}, 2, "sorell-cli: no serial device /dev/no-such-port"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const TRun run = Run(c.arguments);
        EXPECT_EQ(run.Exit, c.exit);
        EXPECT_TRUE((run.Out + run.Err).contains(c.expected)) << (run.Out + run.Err).toStdString();
    }
}

TEST_F(SorellCliProgram, AHistogramPrintsOneReadingPerMass) {
    QStringList commands;
    // Masses 10 to 50 inclusive give 41 commands, hence 41 lines.
    for (int mass = 10; mass <= 50; ++mass)
        commands << QStringLiteral("READ ELECTROMETER %1").arg(mass);
    const TRun run = Run(Tcp() + commands);
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 41);
    for (const QString& reading : lines) {
        bool number = false;
        reading.toDouble(&number);
        EXPECT_TRUE(number) << reading.toStdString();
    }
}

TEST_F(SorellCliProgram, AnAnalogueScanPrintsItsStartThenItsReadings) {
    const TRun run = Run(Tcp() + QStringList{"ASCAN 1 5 1 0"});
    EXPECT_EQ(run.Exit, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Err, LoadedFromHead);
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    // Seven lines: the start line, five numeric readings, then "Finished".
    ASSERT_EQ(lines.size(), 7) << run.Out.toStdString();
    EXPECT_EQ(lines.first(), "OK, starting scan");
    for (const QString& reading : lines.mid(1, 5)) {
        bool number = false;
        reading.toDouble(&number);
        EXPECT_TRUE(number) << reading.toStdString();
    }
    EXPECT_EQ(lines.last(), "Finished");
}

TEST_F(SorellCliProgram, CtrlCStopsALeakScanAndTheProgramEndsCleanly) {
    // A leak scan never ends by itself. --verbose shows the texts crossing to the engine.
    QProcess process;
    process.start(QStringLiteral(SORELL_CLI_EXECUTABLE),
                  Tcp() + QStringList{"--no-settings", "--verbose", "ASCAN 28 28 0 0"});
    ASSERT_TRUE(process.waitForStarted(10000));
    QByteArray out;
    // Counts newlines seen so far minus one for the start line. A result of at least 3 therefore
    // means the start line plus three complete readings.
    const auto readings = [&] {
        out += process.readAllStandardOutput();
        return out.count('\n') - 1;
    };
    ASSERT_TRUE(testsupport::WaitUntil([&] { return readings() >= 3; }, 60s))
        << out.toStdString() << process.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 60s));
    // Output written after the last poll is still waiting in the buffer, so it is read once more
    // after exit.
    out += process.readAllStandardOutput();
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());

    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "the signal is handled, not fatal";
    // 130 follows the shell convention of 128 plus SIGINT's number, 2.
    EXPECT_EQ(process.exitCode(), 130);
    const QStringList lines = QString::fromLocal8Bit(out).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines.first(), "OK, starting scan");
    // Every line after the start must parse as a number. An interrupted half line or any trailing
    // text would fail here.
    for (const QString& reading : lines.mid(1)) {
        bool number = false;
        reading.toDouble(&number);
        ASSERT_TRUE(number) << "only whole readings, then nothing: " << reading.toStdString();
    }
    // STOP went to the engine and was answered before the program let the link go.
    const QRegularExpression stopSent(QStringLiteral("^>>> (\\d+):STOP$"),
                                      QRegularExpression::MultilineOption);
    const QRegularExpressionMatch sent = stopSent.match(err);
    ASSERT_TRUE(sent.hasMatch()) << err.right(2000).toStdString();
    const QString answered = QStringLiteral("<<< \x02%1:OK\x03").arg(sent.captured(1));
    EXPECT_TRUE(err.indexOf(answered, sent.capturedEnd()) >= 0) << err.right(2000).toStdString();
    // "sorell-cli:" prefixes both errors and the settings notice, which --no-settings suppresses.
    // Its absence therefore means nothing was reported.
    EXPECT_FALSE(err.contains("sorell-cli:")) << "no error reported: " << err.right(2000).toStdString();
}

TEST_F(SorellCliProgram, ALostConnectionFailsTheCommand) {
    // The fault hits the reply to READ TEMP only, and drops the connection. READ ID is never
    // answered, so nothing is printed.
    Sim.FailNextReply(vexo::opReadTemp, headsim::HeadFault::Disconnect());
    // Without the settings load, whose connect sequence would meet the fault first.
    const TRun run = Run(Tcp() + QStringList{"--no-settings", "READ TEMP", "READ ID"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
    // Only the prefix naming the failed command is fixed; the text of the link failure after it is
    // not.
    EXPECT_TRUE(run.Err.startsWith("sorell-cli: READ TEMP: ")) << run.Err.toStdString();
}

TEST_F(SorellCliProgram, AHeadWithoutSettingsNeedsTheUsersFile) {
    // An empty file store: the head cannot give its settings document.
    Sim.Model().Store().Format();
    const TRun without = Run(Tcp() + QStringList{"READ ID"});
    // With no settings, the program exits 2 before sending any command, and names the head by its
    // serial number.
    EXPECT_EQ(without.Exit, 2);
    EXPECT_TRUE(without.Out.isEmpty()) << "no command is sent";
    EXPECT_TRUE(
        without.Err.contains("sorell-cli: Instrument found with serial number: 53494D303031. Settings for "
                             "the instrument cannot be found."))
        << without.Err.toStdString();

    const QString settings = qEnvironmentVariable("SORELL_SOURCE_DIR") + "/tools/headsim/settings.xml";
    // --settings supplies the document from the source tree. The notice then says it was loaded
    // from the file, and the SET command reaches the head.
    const TRun with = Run(Tcp() + QStringList{"--settings", settings, "SET Emission 1 86"});
    EXPECT_EQ(with.Exit, 0) << with.Err.toStdString();
    EXPECT_EQ(with.Out, "OK\n");
    EXPECT_EQ(with.Err,
              "sorell-cli: Settings for the instrument have been successfully loaded from the file.\n");
    EXPECT_TRUE(Sim.State().EmissionOn);
}
