// What the client and the engine cost per electrometer reading, next to the time the reading
// takes on the serial line. A histogram of 10,000 ReadAMP commands is queued through a
// connector and run to its end against the simulated head over loopback TCP. The head runs as
// a separate process (vexo-headsim), so the CPU time of this process is the client's, the
// engine's and their event loop's alone; wall time would mostly measure the loopback.
//
// The wire time per reading comes from a calibration run against an in-process head whose
// requests and replies are counted as DLE frames: frame bytes x 10 bits / 38400 baud.
#include <ctime>
#include <memory>

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#include "app/core/SorellInstrument.h"
#include "bench/HeadProcess.h"
#include "client/vexoClient.h"
#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "link/hdlc.h"
#include "tools/headsim/HeadSimulator.h"

namespace {

constexpr int ReadingsPerHistogram = 10000;
constexpr int CalibrationReadings = 200;
constexpr double BitsPerByte = 10;  // start bit, eight data bits, stop bit
constexpr double Baud = 38400;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The client stack over the engine, attached to a head at a TCP port.
struct TClientRig {
    TVexoConnection Engine;
    TSorellInstrument Instrument{Engine};
    TCustomVEXOConnector Connector;

    explicit TClientRig(quint16 port) {
        Engine.Config.ConnectionType = 1;
        Engine.Host = QStringLiteral("127.0.0.1");
        Engine.Port = port;
        Engine.UseRFTest = false;
        Connector.AutoSeize = true;
        Connector.SetInstrument(&Instrument);
    }

    void Drain() {
        while (Connector.Seized() || Connector.Seizing)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // Connects and puts the head in the state of a histogram scan.
    bool Prepare() {
        Connector.SetUnits(iuAmps);
        Connector.SetEmission(1, 86);
        Drain();
        return Connector.LastError.isEmpty();
    }

    void Histogram(int readings) {
        for (int i = 0; i < readings; ++i)
            Connector.ReadAMP(1 + i % 200, false, i);
        Drain();
    }
};

double gWireSecondsPerReading = 0;
std::unique_ptr<QProcess> gHead;
std::unique_ptr<TClientRig> gRig;

// Frame bytes per reading on the head link, counted against an in-process head.
double WireBytesPerReading() {
    headsim::HeadSimulator head(11);
    if (!head.ListenTcp(0))
        return 0;
    TClientRig rig(head.TcpPort());
    if (!rig.Prepare())
        return 0;
    qint64 bytes = 0;
    QObject::connect(
        &head, &headsim::HeadSimulator::requestReceived,
        [&](const headsim::HeadRequest& request) { bytes += hdlc::EncodeFrame(request.Payload).size(); });
    QObject::connect(&head, &headsim::HeadSimulator::replySent,
                     [&](int, const QByteArray& frame) { bytes += frame.size(); });
    rig.Histogram(CalibrationReadings);
    return double(bytes) / CalibrationReadings;
}

bool StartHead() {
    gHead = std::make_unique<QProcess>();
    const quint16 port = StartHeadProcess(*gHead);
    if (port == 0)
        return false;
    gRig = std::make_unique<TClientRig>(port);
    return gRig->Prepare();
}

void BM_HistogramOfReadAMP(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        const double start = ProcessCpuSeconds();
        gRig->Histogram(ReadingsPerHistogram);
        cpu += ProcessCpuSeconds() - start;
    }
    const double readings = double(state.iterations()) * ReadingsPerHistogram;
    const double cpuPerReading = cpu / readings;
    state.counters["cpu_us_per_reading"] = cpuPerReading * 1e6;
    state.counters["wire_us_per_reading"] = gWireSecondsPerReading * 1e6;
    state.counters["cpu_percent_of_wire"] = 100 * cpuPerReading / gWireSecondsPerReading;
    state.counters["failed"] = gRig->Connector.LastError.isEmpty() ? 0 : 1;
}
BENCHMARK(BM_HistogramOfReadAMP)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    THeadlessUiHooks hooks;
    hooks.Recording = false;
    const TScopedUiHooks installed(hooks);
    benchmark::Initialize(&argc, argv);
    gWireSecondsPerReading = WireBytesPerReading() * BitsPerByte / Baud;
    if (gWireSecondsPerReading <= 0 || !StartHead()) {
        std::fprintf(stderr, "client_reading_bench: the simulated head did not answer\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gRig.reset();
    gHead->kill();
    gHead->waitForFinished();
    return 0;
}
