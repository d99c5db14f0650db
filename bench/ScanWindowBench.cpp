// The analogue scan window under load: one pass of 10,001 points (1 to 101 by 0.01) drawn by
// the window offscreen against the simulated head over loopback TCP, beside the same scan run
// by sorell-cli in the same run against the same head. The head runs as a separate process
// (vexo-headsim), so the main thread's CPU time is the window's, the client's and the engine's.
//
// Figures: points per second of each (from the first reading to the last), the longest stall of
// the window's event loop (the largest lateness of a 5 ms timer during the pass) and the main
// thread's CPU time per point, set beside a point's time on a 38400-baud line; the wire time
// comes from a calibration pass against an in-process head whose frames are counted.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "app/MainForm.h"
#include "app/scans/AnalogueForm.h"
#include "bench/HeadProcess.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "link/hdlc.h"
#include "tools/headsim/HeadSimulator.h"

namespace {

constexpr int StartMass = 1;
constexpr int EndMass = 101;
constexpr int CalibrationEndMass = 3;
constexpr double BitsPerByte = 10;  // start bit, eight data bits, stop bit
constexpr double Baud = 38400;
constexpr int StallTimerMilliseconds = 5;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void WaitFor(const std::function<bool()>& condition, int seconds = 300) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Times the readings of a pass as the window is told of them.
struct TPassClock : TAcquisitionObserver {
    QElapsedTimer Clock;
    qint64 FirstNs = -1;
    qint64 LastNs = -1;
    int Points = 0;
    bool Finished = false;

    void PointAdded(int, int, double, double) override {
        const qint64 now = Clock.nsecsElapsed();
        if (FirstNs < 0)
            FirstNs = now;
        LastNs = now;
        ++Points;
    }
    void PassFinished() override { Finished = true; }
};

struct TWindowRun {
    int Points = 0;
    double Seconds = 0;
    double CpuSeconds = 0;
    double LongestStallMs = 0;
    bool Ok = false;
};

// One pass of the analogue window over the main window's connector at a head's TCP port.
TWindowRun RunWindow(quint16 port, int endMass) {
    TWindowRun run;
    TformMain main;
    main.connection_type = 1;
    main.Connection().Config.ConnectionType = 1;
    main.Connection().Host = QStringLiteral("127.0.0.1");
    main.Connection().Port = port;
    main.Connection().UseRFTest = false;
    TSorellConnector& connector = main.Connector();
    connector.GetInstrumentStatus(true);
    connector.SetEmission(1, 86);
    WaitFor([&] { return !connector.Seized() && !connector.Seizing; });
    if (!connector.LastError.isEmpty())
        return run;

    TformAnalogue window(main);
    window.resize(1000, 700);
    window.show();
    window.findChild<QSpinBox*>(QStringLiteral("edStartMass"))->setValue(StartMass);
    window.findChild<QSpinBox*>(QStringLiteral("edEndMass"))->setValue(endMass);
    window.findChild<QComboBox*>(QStringLiteral("cbIncrement"))->setCurrentText(QStringLiteral("0.01"));
    TPassClock pass;
    window.Acquisition().AddObserver(&pass);

    QElapsedTimer sinceTick;
    QTimer stall;
    stall.setInterval(StallTimerMilliseconds);
    stall.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stall, &QTimer::timeout, [&] {
        if (pass.FirstNs >= 0 && !pass.Finished)
            run.LongestStallMs =
                std::max(run.LongestStallMs, sinceTick.nsecsElapsed() * 1e-6 - StallTimerMilliseconds);
        sinceTick.start();
    });
    sinceTick.start();
    stall.start();

    pass.Clock.start();
    const double cpu = ThreadCpuSeconds();
    window.findChild<QPushButton*>(QStringLiteral("btnStart"))->click();
    WaitFor([&] { return pass.Finished; });
    run.CpuSeconds = ThreadCpuSeconds() - cpu;
    stall.stop();
    window.Acquisition().RemoveObserver(&pass);
    run.Points = pass.Points;
    run.Seconds = (pass.LastNs - pass.FirstNs) * 1e-9;
    run.Ok = pass.Finished && connector.LastError.isEmpty();
    window.close();
    main.Connection().DisconnectInstrument(false);
    return run;
}

double gWireSecondsPerPoint = 0;
quint16 gHeadPort = 0;
std::unique_ptr<QProcess> gHead;

// Frame bytes per point on the head link, counted against an in-process head.
double WireSecondsPerPoint() {
    headsim::HeadSimulator head(11);
    if (!head.ListenTcp(0))
        return 0;
    qint64 bytes = 0;
    bool counting = false;
    QObject::connect(&head, &headsim::HeadSimulator::requestReceived,
                     [&](const headsim::HeadRequest& request) {
                         if (counting)
                             bytes += hdlc::EncodeFrame(request.Payload).size();
                     });
    QObject::connect(&head, &headsim::HeadSimulator::replySent, [&](int, const QByteArray& frame) {
        if (counting)
            bytes += frame.size();
    });
    // The connect's own traffic is not a point's: a first pass connects, the second is counted.
    RunWindow(head.TcpPort(), CalibrationEndMass);
    counting = true;
    const TWindowRun run = RunWindow(head.TcpPort(), CalibrationEndMass);
    if (!run.Ok || run.Points == 0)
        return 0;
    return double(bytes) / run.Points * BitsPerByte / Baud;
}

bool StartHead() {
    gHead = std::make_unique<QProcess>();
    gHeadPort = StartHeadProcess(*gHead);
    return gHeadPort != 0;
}

void BM_AnalogueWindow(benchmark::State& state) {
    TWindowRun run;
    for (auto _ : state)
        run = RunWindow(gHeadPort, EndMass);
    const double cpuPerPoint = run.Points > 0 ? run.CpuSeconds / run.Points : 0;
    state.counters["points"] = run.Points;
    state.counters["points_per_s"] = run.Seconds > 0 ? (run.Points - 1) / run.Seconds : 0;
    state.counters["longest_stall_ms"] = run.LongestStallMs;
    state.counters["cpu_us_per_point"] = cpuPerPoint * 1e6;
    state.counters["wire_us_per_point"] = gWireSecondsPerPoint * 1e6;
    state.counters["cpu_percent_of_wire"] = 100 * cpuPerPoint / gWireSecondsPerPoint;
    state.counters["failed"] = run.Ok ? 0 : 1;
}
BENCHMARK(BM_AnalogueWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same scan through sorell-cli: the time of each printed reading as it reaches this process.
void BM_AnalogueCli(benchmark::State& state) {
    int points = 0;
    double seconds = 0;
    bool ok = false;
    for (auto _ : state) {
        QProcess cli;
        QElapsedTimer clock;
        qint64 firstNs = -1;
        qint64 lastNs = -1;
        QByteArray pending;
        QObject::connect(&cli, &QProcess::readyReadStandardOutput, [&] {
            pending += cli.readAllStandardOutput();
            const qint64 now = clock.nsecsElapsed();
            qsizetype end = 0;
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                // A reading is "mass<TAB>current".
                if (!line.contains('\t'))
                    continue;
                if (firstNs < 0)
                    firstNs = now;
                lastNs = now;
                ++points;
            }
        });
        clock.start();
        cli.start(QStringLiteral(SORELL_CLI_EXECUTABLE),
                  {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(gHeadPort),
                   QStringLiteral("--no-rf-test"), QStringLiteral("scan"), QStringLiteral("analogue"),
                   QStringLiteral("--from"), QString::number(StartMass), QStringLiteral("--to"),
                   QString::number(EndMass), QStringLiteral("--step"), QStringLiteral("0.01")});
        cli.closeWriteChannel();
        WaitFor([&] { return cli.state() == QProcess::NotRunning; });
        ok = cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
        if (!ok)
            std::fprintf(stderr, "%s\n", cli.readAllStandardError().constData());
        seconds = (lastNs - firstNs) * 1e-9;
    }
    state.counters["points"] = points;
    state.counters["points_per_s"] = seconds > 0 ? (points - 1) / seconds : 0;
    state.counters["failed"] = ok ? 0 : 1;
}
BENCHMARK(BM_AnalogueCli)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window keeps a recovery copy while it acquires: in a folder of this run, not the user's.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    QApplication app(argc, argv);
    THeadlessUiHooks hooks;
    hooks.Recording = false;
    const TScopedUiHooks installed(hooks);
    benchmark::Initialize(&argc, argv);
    gWireSecondsPerPoint = WireSecondsPerPoint();
    if (gWireSecondsPerPoint <= 0 || !StartHead()) {
        std::fprintf(stderr, "scan_window_bench: the simulated head did not answer\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gHead->kill();
    gHead->waitForFinished();
    return 0;
}
