// sorell-cli: works a Vexo instrument from a shell through Sorell's client and engine. See
// --help (CliOptions.cpp) for the command line.
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include "foundation/HeadlessUiHooks.h"
#include "tools/sorell-cli/CliOptions.h"
#include "tools/sorell-cli/CliSession.h"
#include "tools/sorell-cli/ScanRun.h"
#include "tools/sorell-cli/StudyCommands.h"

using namespace sorellcli;

namespace {

// SIGINT reaches the event loop through a pipe: the handler may only write a byte.
int SignalPipe[2] = {-1, -1};

// Runs in signal context, so it only writes one byte to the pipe, and its result is not checked.
// The notifier set up in main reads that byte on the event loop and calls session.Interrupt()
// there.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
}

// Converts the line to the local 8-bit encoding and flushes after every line, so each line reaches
// a pipe or terminal as soon as it is printed.
void PrintLine(std::FILE* stream, const QString& line) {
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void PrintError(const QString& line) {
    PrintLine(stderr, QStringLiteral("sorell-cli: ") + line);
}

// What the program would show in a window goes to standard error; every question takes its
// preselected answer, as the headless hooks give it.
class TConsoleUiHooks : public THeadlessUiHooks {
public:
    TConsoleUiHooks() { Recording = false; }

    void WarningBox(const QString& text) override {
        PrintError(text);
        THeadlessUiHooks::WarningBox(text);
    }
    TModalResult MessageDialogBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                  int helpContext) override {
        PrintError(text);
        return THeadlessUiHooks::MessageDialogBox(text, type, buttons, helpContext);
    }
    TModalResult TimedMessageDialogBox(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                       TModalResult timeoutResult, const QString& countdownFormat,
                                       int seconds) override {
        PrintError(text);
        return THeadlessUiHooks::TimedMessageDialogBox(text, type, buttons, timeoutResult, countdownFormat,
                                                       seconds);
    }
    // The headless base picks the answer first. The caption, info and chosen text are then
    // printed, with an empty text if the index lies outside the choices.
    int RadioChoice(const QString& caption, const QString& info, const QStringList& choices, int defaultIndex,
                    int timeoutSeconds) override {
        const int choice =
            THeadlessUiHooks::RadioChoice(caption, info, choices, defaultIndex, timeoutSeconds);
        PrintError(QStringLiteral("%1 %2 -> %3").arg(caption, info, choices.value(choice)));
        return choice;
    }
    void Prompt(const QString& text) override {
        PrintError(text);
        THeadlessUiHooks::Prompt(text);
    }
};

// Qt's own warnings (a socket read after the link closed) are noise on a script's standard
// error; --verbose shows them.
bool gQtWarnings = false;

// Critical and fatal messages are always printed; the others only when gQtWarnings was set from
// --verbose.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (gQtWarnings || type == QtCriticalMsg || type == QtFatalMsg)
        PrintLine(stderr, message);
}

// Blank lines, and lines starting with '#' after trimming, are skipped when commands come from
// standard input.
bool IsCommandLine(const QString& line) {
    const QString trimmed = line.trimmed();
    return !trimmed.isEmpty() && !trimmed.startsWith(u'#');
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorell"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SORELL_VERSION_TEXT));

    // The study verbs work on files only: no instrument, no link options.
    if (IsStudyCommand(QCoreApplication::arguments())) {
        // Drops the program name and "study", as RunStudyCommand expects. This runs before
        // ParseCliOptions, so no instrument options are parsed for the study verbs.
        return RunStudyCommand(QCoreApplication::arguments().mid(2),
                               {[](const QString& line) { PrintLine(stdout, line); }, PrintError});
    }

    QString error;
    const std::optional<TCliOptions> options = ParseCliOptions(QCoreApplication::arguments(), error);
    if (!options) {
        PrintError(error + QStringLiteral(" (see --help)"));
        return 2;
    }
    if (options->Help) {
        // The three help texts joined, written with fputs without the per-line flush of PrintLine.
        std::fputs(qPrintable(CliHelp() + u'\n' + ScanHelp() + u'\n' + StudyHelp()), stdout);
        return 0;
    }
    if (options->Version) {
        PrintLine(stdout, QStringLiteral("sorell-cli ") + QCoreApplication::applicationVersion());
        return 0;
    }

    gQtWarnings = options->Verbose;
    qInstallMessageHandler(QtMessages);
    TConsoleUiHooks hooks;
    const TScopedUiHooks installed(hooks);
    TCliSession session(*options);
    session.Output = [](const QString& line) { PrintLine(stdout, line); };
    session.Diagnostic = [](const QString& line) { PrintLine(stderr, line); };
    if (!session.Open(error)) {
        PrintError(error);
        return 2;
    }
    // Settings are loaded only when asked for and not on the virtual link. A failure closes the
    // already opened session before exiting with 2.
    if (options->LoadSettings && options->Link != TLinkChoice::Virtual && !session.LoadSettings(error)) {
        PrintError(error);
        session.Close();
        return 2;
    }

    // The pipe and SIGINT handler are set up only after the session is open. If pipe() fails, no
    // handler is installed and Ctrl+C keeps its default action of ending the process.
    if (::pipe(SignalPipe) == 0) {
        auto* notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, [&session] {
            char byte = 0;
            [[maybe_unused]] const ssize_t n = ::read(SignalPipe[0], &byte, 1);
            session.Interrupt();
        });
        std::signal(SIGINT, OnSignal);
    }

    // Runs one command and returns 0 on success, 130 when it stopped because of Ctrl+C, and
    // otherwise 1 after printing the command with its error. Interruption is checked first, so
    // Ctrl+C prints no error line.
    const auto run = [&](const QString& command) {
        if (session.Run(command.trimmed(), error))
            return 0;
        if (session.Interrupted())
            return 130;
        PrintError(QStringLiteral("%1: %2").arg(command.trimmed(), error));
        return 1;
    };
    int status = 0;
    // Three modes in order of precedence: a scan, then the commands given on the command line,
    // stopping at the first non-zero status, then lines read from standard input until one fails
    // or input ends.
    if (options->Scan) {
        status = RunScan(
            *options, session, [](const QString& line) { PrintLine(stdout, line); }, PrintError);
    } else if (!options->Commands.isEmpty()) {
        for (const QString& command : options->Commands) {
            if ((status = run(command)) != 0)
                break;
        }
    } else {
        QTextStream input(stdin);
        QString line;
        while (status == 0 && input.readLineInto(&line)) {
            if (IsCommandLine(line))
                status = run(line);
        }
    }
    // Reached on every path after a successful Open, including failures and Ctrl+C, so the session
    // is always closed there.
    session.Close();
    return status;
}
