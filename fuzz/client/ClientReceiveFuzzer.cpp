// What comes back from the engine or a USB head, cut into arbitrary pieces, while the instrument
// waits for a reply: every piece is either matched, kept for later, ignored or refused with an
// error, and afterwards the instrument is never left marked as receiving or parsing, so the
// dispatch can always go on.
//
// Input layout: byte 0 picks the command in flight and the link's mode, then pieces follow, each
// as a length byte and that many bytes (the last piece takes what remains).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QCoreApplication>

#include "client/vexoClient.h"
#include "foundation/Exceptions.h"
#include "foundation/HeadlessUiHooks.h"
#include "fuzz/FuzzOptions.h"

namespace {

class TFuzzInstrument : public TInstrument {
public:
    TFuzzInstrument()
        : TInstrument(0) {}
    void SendText(const QString&) override {}
    void Connect() override { SetConnected(true); }
};

using TCommandMaker = TVEXOCommand* (*)(TCustomVEXOConnector&);

// Kinds whose replies the model reads differently.
const TCommandMaker Makers[] = {
    [](TCustomVEXOConnector& c) { return c.ReadTemperature(); },
    [](TCustomVEXOConnector& c) { return c.ReadRFTemperature(); },
    [](TCustomVEXOConnector& c) { return c.ReadEmission(); },
    [](TCustomVEXOConnector& c) { return c.ReadFilMonitor(); },
    [](TCustomVEXOConnector& c) { return c.ReadID(); },
    [](TCustomVEXOConnector& c) { return c.ReadSoftwareVersion(); },
    [](TCustomVEXOConnector& c) { return c.ReadFloors(); },
    [](TCustomVEXOConnector& c) { return c.ReadAMP(28, false, 0); },
    [](TCustomVEXOConnector& c) { return c.StartASCAN(1, 50, 0.1, 0); },
    [](TCustomVEXOConnector& c) { return c.SetEmission(1, 86); },
};

// The process keeps finished command records for reuse, and a record keeps its texts until it is
// taken again. Texts that outlive the input that made them look like a leak to libFuzzer: it runs
// such an input twice and a whole leak check after it, and after a thousand checks gives up
// leak detection for the rest of the run. Taking every pooled record clears its texts as the
// connector does on reuse; they go back to the pool in the same order.
void ClearPooledRecords() {
    TCustomVEXOConnector connector;
    std::vector<TVEXOCommand*> taken;
    for (int n = CommandPoolCount(); n > 0; --n)
        taken.push_back(connector.NewCommand());
    for (TVEXOCommand* command : taken)
        ReturnCommandToPool(command);
}

// One input, laid out as described at the top.
void Play(const uint8_t* data, size_t size) {
    const uint8_t mode = data[0];
    TFuzzInstrument instrument;
    TCustomVEXOConnector connector;
    connector.AutoSeize = true;
    connector.SetInstrument(&instrument);
    instrument.Values().SetEmissionIsOn((mode & 0x10) != 0);
    instrument.Values().SetFilaments({1, 2});
    Makers[(mode & 0x0F) % std::size(Makers)](connector);
    if ((mode & 0x20) != 0)
        instrument.Values().SetPrimaryClient(pcNo);
    if ((mode & 0x40) != 0)
        instrument.Values().SetBinaryProtocol(true);

    size_t at = 1;
    while (at < size) {
        size_t length = data[at++];
        if (length == 0 || at + length > size)
            length = size - at;
        const QByteArray piece(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(length));
        at += length;
        try {
            instrument.DataReceived(piece);
        } catch (const Exception&) {
            // Damaged text is refused with the system's error; the state check below still holds.
        }
        if (instrument.ProcessingResponse() || instrument.InClientRead())
            std::abort();
        // Data left without its ETX waits; a reply that could not be matched leaves the command
        // waiting for its time-out, which must then free the instrument.
    }
    // Each time-out ends the command in flight; commands queued behind it (the emission dialog
    // queues some that survive one abort) go out and end the same way, a bounded number of times.
    // The clock stands a day after the last command, so every check finds it timed out.
    instrument.SetClock([&instrument] { return instrument.LastCommandTime() + 1.0; });
    for (int round = 0; round < 64 && instrument.Busy(); ++round)
        instrument.CheckTimeout();
    if (instrument.Busy())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    static THeadlessUiHooks hooks;
    hooks.Recording = false;
    SetUiHooks(&hooks);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Play(data, size);
    ClearPooledRecords();
    return 0;
}
