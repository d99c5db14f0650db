// vexo-headsim: the simulated instrument head as a program, for trying Sorell without
// hardware and for tests that start the head as a separate process.
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include <QCoreApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTimer>

#include "tools/headsim/HeadOptions.h"
#include "tools/headsim/HeadSimulator.h"

using namespace headsim;

namespace {

// SIGINT and SIGTERM end the event loop through a pipe, so the store is saved on the way out.
int SignalPipe[2] = {-1, -1};

// A signal handler may only do async-signal-safe work, and write qualifies. The result is ignored:
// if the pipe is full, a byte is already waiting to end the loop.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(SignalPipe[1], &byte, 1);
}

// The output is flushed after each line so that a parent process reading a pipe sees "ready", the
// port and the pty path at once rather than when the buffer fills.
void Print(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void PrintError(const QString& line) {
    std::fputs(qPrintable(QStringLiteral("vexo-headsim: ") + line + QLatin1Char('\n')), stderr);
}

// QSaveFile writes to a temporary file and commit renames it into place, so a failed or
// interrupted save leaves the previous image whole. This returns false if either the open or the
// commit fails.
bool SaveStore(HeadSimulator& simulator, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(simulator.Model().Store().Image());
    return file.commit();
}

void LogTraffic(HeadSimulator& simulator) {
    QObject::connect(&simulator, &HeadSimulator::requestReceived, [](const HeadRequest& r) {
        // "?" stands for both an unknown opcode and a payload too short to carry one.
        const char* name = r.Opcode >= 0 ? HeadOpcodeName(static_cast<quint8>(r.Opcode)) : nullptr;
        std::fprintf(stderr, "> %s %-18s %s%s\n", r.Link == LinkKind::Tcp ? "tcp" : "pty", name ? name : "?",
                     r.Payload.toHex(' ').constData(), r.CrcOk ? "" : "  (bad CRC, ignored)");
    });
    QObject::connect(&simulator, &HeadSimulator::replySent, [](int, const QByteArray& frame) {
        std::fprintf(stderr, "< %s\n", frame.toHex(' ').constData());
    });
}

}  // namespace

// Exit status is 2 for a usage error, 1 when the options cannot be applied or a link cannot be
// opened, 0 for --help and --version, and otherwise whatever the event loop returns.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vexo-headsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SORELL_VERSION_TEXT));

    QString error;
    const std::optional<HeadOptions> options = ParseHeadOptions(QCoreApplication::arguments(), error);
    if (!options) {
        PrintError(error + QStringLiteral(" (see --help)"));
        return 2;
    }
    if (options->Help) {
        std::fputs(qPrintable(HeadOptionsHelp()), stdout);
        return 0;
    }
    if (options->Version) {
        Print(QStringLiteral("vexo-headsim ") + QCoreApplication::applicationVersion());
        return 0;
    }
    if (!options->TcpPort && !options->Pty) {
        PrintError(QStringLiteral("nothing to serve on: give --tcp PORT and/or --pty (see --help)"));
        return 2;
    }

    HeadSimulator simulator(options->Seed);
    // The options are applied before any link opens, so the state and faults they set are in place
    // before the first client can send anything.
    if (!ApplyHeadOptions(*options, simulator, error)) {
        PrintError(error);
        return 1;
    }
    if (options->Verbose) {
        LogTraffic(simulator);
    }
    if (options->TcpPort) {
        if (!simulator.ListenTcp(*options->TcpPort)) {
            PrintError(QStringLiteral("cannot listen on TCP port %1: %2")
                           .arg(*options->TcpPort)
                           .arg(simulator.ErrorString()));
            return 1;
        }
        // This prints the port actually bound, which differs from the one requested when port 0
        // asks for any free port.
        Print(QStringLiteral("tcp port %1").arg(simulator.TcpPort()));
    }
    if (options->Pty) {
        // This is connected before OpenPty so that the first path is printed, along with every new
        // path after a hang-up reopens the terminal.
        QObject::connect(&simulator, &HeadSimulator::ptyPathChanged,
                         [](const QString& path) { Print(QStringLiteral("pty ") + path); });
        if (!simulator.OpenPty(options->PtyLink)) {
            PrintError(QStringLiteral("cannot open a pseudo-terminal: ") + simulator.ErrorString());
            return 1;
        }
    }

    // Memory writes come in 16-byte blocks; the image is saved once they pause.
    QTimer saveTimer;
    // Because the timer is single-shot and every write restarts it, the save happens 500 ms after
    // the last write. For example, four 16-byte blocks sent 10 ms apart give one save, 500 ms
    // after the fourth.
    saveTimer.setSingleShot(true);
    saveTimer.setInterval(500);
    if (!options->StoreFile.isEmpty()) {
        QObject::connect(&saveTimer, &QTimer::timeout, [&simulator, &options] {
            if (!SaveStore(simulator, options->StoreFile)) {
                PrintError(QStringLiteral("cannot save the store to ") + options->StoreFile);
            }
        });
        QObject::connect(&simulator, &HeadSimulator::requestReceived, [&saveTimer](const HeadRequest& r) {
            // Frames with a bad CRC are not answered, so they cannot have changed the store and do
            // not start the timer.
            if (r.CrcOk && (r.Opcode == opWriteMemBlock || r.Opcode == opWriteMem)) {
                saveTimer.start();
            }
        });
    }

    std::unique_ptr<QSocketNotifier> signalNotifier;
    // If the pipe cannot be made, SIGINT and SIGTERM keep their default action and end the process
    // without the final save.
    if (::pipe2(SignalPipe, O_CLOEXEC) == 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(SignalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
    }

    Print(QStringLiteral("ready"));
    const int result = QCoreApplication::exec();
    // A save that was still waiting on the timer when the loop ended is done now. An idle timer
    // means the last save already covered every write.
    if (!options->StoreFile.isEmpty() && saveTimer.isActive()) {
        SaveStore(simulator, options->StoreFile);
    }
    return result;
}
