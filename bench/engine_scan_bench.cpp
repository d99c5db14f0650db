// What the engine costs per analogue scan point, next to the time one point takes on the serial
// line. A scan of 10,000 points (1 to 100.99 amu in steps of 0.01) runs against the simulated
// head over loopback TCP.
//
// The head is in this process but on a thread of its own with its own event loop, so the CPU
// time of the main thread is the engine's share alone: its dispatcher, the link cycle, the
// reply processing, the client protocol and the socket's system calls, plus the few
// instructions of the receiver that counts the reply lines. Wall time mostly measures the
// loopback round trip and the head.
//
// The wire time of a point is measured in the same run: every read-and-set request and its
// reply are counted as DLE frames, frame bytes x 10 bits / 38400 baud.
#include <atomic>
#include <ctime>
#include <memory>

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include "engine/CommandCodes.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "link/hdlc.h"
#include "tools/headsim/HeadSimulator.h"

namespace {

constexpr int Points = 10000;
const QString Scan = QStringLiteral("ASCAN 1 100.99 0.01 %1");
constexpr double BitsPerByte = 10;  // start bit, eight data bits, stop bit
constexpr double Baud = 38400;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The simulated head on its own thread; the frames of its read-and-set exchanges are counted.
class TThreadedHead {
public:
    TThreadedHead() {
        FThread.start();
        FContext.moveToThread(&FThread);
        QMetaObject::invokeMethod(
            &FContext,
            [this] {
                FHead = std::make_unique<headsim::HeadSimulator>(5);
                if (FHead->ListenTcp(0)) {
                    Port = FHead->TcpPort();
                }
                QObject::connect(FHead.get(), &headsim::HeadSimulator::requestReceived,
                                 [this](const headsim::HeadRequest& request) {
                                     if (request.Opcode == vexo::opReadSetDacs) {
                                         Requests += 1;
                                         RequestBytes += hdlc::EncodeFrame(request.Payload).size();
                                     }
                                 });
                QObject::connect(FHead.get(), &headsim::HeadSimulator::replySent,
                                 [this](int opcode, const QByteArray& frame) {
                                     if (opcode == vexo::opReadSetDacs) {
                                         ReplyBytes += frame.size();
                                     }
                                 });
            },
            Qt::BlockingQueuedConnection);
    }

    ~TThreadedHead() {
        QMetaObject::invokeMethod(
            &FContext, [this] { FHead.reset(); }, Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }

    double WireSecondsPerPoint() const {
        return Requests == 0 ? 0 : double(RequestBytes + ReplyBytes) / double(Requests) * BitsPerByte / Baud;
    }

    quint16 Port = 0;
    std::atomic<qint64> Requests{0};
    std::atomic<qint64> RequestBytes{0};
    std::atomic<qint64> ReplyBytes{0};

private:
    QThread FThread;
    QObject FContext;
    std::unique_ptr<headsim::HeadSimulator> FHead;
};

std::unique_ptr<TThreadedHead> gHead;
std::unique_ptr<TVexoConnection> gEngine;
int gLines = 0;
bool gFinished = false;
QString gLastReply;

void WaitFor(const std::function<bool()>& Condition) {
    while (!Condition()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

bool Ask(int Id, const QString& Text) {
    gLastReply.clear();
    gEngine->ClientCommand(QStringLiteral("%1:%2").arg(Id).arg(Text));
    WaitFor([] { return !gLastReply.isEmpty(); });
    return gLastReply == QStringLiteral("%1:OK").arg(Id);
}

// Connected, emission on (the RF test passes first), as before a scan.
bool Prepare() {
    gHead = std::make_unique<TThreadedHead>();
    if (gHead->Port == 0) {
        return false;
    }
    gEngine = std::make_unique<TVexoConnection>();
    gEngine->Host = QStringLiteral("127.0.0.1");
    gEngine->Port = gHead->Port;
    gEngine->OnResponse = [](const QString& response) {
        // A block holds one wrapped line per point; "Finished" ends the scan.
        gLines += static_cast<int>(response.count(QChar(0x03)));
        if (response.contains(QLatin1String(":Finished"))) {
            gFinished = true;
        }
        gLastReply = response.mid(1, response.size() - 2);
    };
    gEngine->ConnectInstrument(true);
    WaitFor([] { return !gEngine->InCommand && gEngine->Commands().Count() == 0; });
    return gEngine->InstrumentConnected() && Ask(1, QStringLiteral("SET RF_FREQ 2.1288")) &&
           Ask(2, QStringLiteral("SET EMISSION 1 1"));
}

void BM_AnalogueScan(benchmark::State& state) {
    const int bufferSize = static_cast<int>(state.range(0));
    double cpu = 0;
    double wall = 0;
    int points = 0;
    for (auto _ : state) {
        gLines = 0;
        gFinished = false;
        const qint64 requestsBefore = gHead->Requests;
        const auto started = std::chrono::steady_clock::now();
        const double cpuStarted = ThreadCpuSeconds();
        gEngine->ClientCommand(QStringLiteral("3:") + Scan.arg(bufferSize));
        WaitFor([] { return gFinished; });
        cpu += ThreadCpuSeconds() - cpuStarted;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The start reply and "Finished" are lines too.
        points += gLines - 2;
        if (gHead->Requests - requestsBefore < Points - 10) {
            state.SkipWithError("the scan did not read and set");
        }
    }
    const double cpuPerPoint = cpu / points;
    const double wirePerPoint = gHead->WireSecondsPerPoint();
    state.counters["points"] = points / double(state.iterations());
    state.counters["points_per_second"] = points / wall;
    state.counters["engine_cpu_us_per_point"] = cpuPerPoint * 1e6;
    state.counters["wire_us_per_point"] = wirePerPoint * 1e6;
    state.counters["cpu_percent_of_wire"] = 100 * cpuPerPoint / wirePerPoint;
}
BENCHMARK(BM_AnalogueScan)
    ->ArgName("buffer")
    ->Arg(0)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    THeadlessUiHooks hooks;
    hooks.Recording = false;
    const TScopedUiHooks installed(hooks);
    benchmark::Initialize(&argc, argv);
    if (!Prepare()) {
        std::fprintf(stderr, "engine_scan_bench: the simulated head did not answer\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gEngine.reset();
    gHead.reset();
    return 0;
}
