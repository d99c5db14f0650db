// Arbitrary client request text into the virtual instrument, in pieces (a 0x00 byte ends a
// piece), answered from the shipped spectrum. Every answer must be framed as the client protocol
// says; a command still running after a number of event loop turns (a leak scan ends only with
// STOP, a fine scan takes long) is stopped, and then the engine must end idle with an empty queue.
// One STOP must do: it drops what is queued, and a scan that starts after it (the next part of
// a batch, waiting at the top of the queue when the STOP came) ends as it starts.
// A scan is stopped after a few points (a few more once its first block has gone to the
// client): every further point runs the same code again, and with up to a hundred turns per
// piece the scans were most of the target's time.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QCoreApplication>

#include "engine/CommandCodes.h"
#include "engine/HeadLinkCycle.h"
#include "engine/VirtualInstrument.h"
#include "engine/vexoInterface.h"
#include "foundation/Exceptions.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/engine/FuzzSupport.h"
#include "tests/link/MockLinks.h"

namespace {

// The virtual instrument is unpaced here (its timer fires on every turn of the event loop), so
// the waits count turns, not time: an input plays the same way however busy the machine is.
bool Idle(TVexoConnection& Engine) {
    return !Engine.InCommand && Engine.Commands().Count() == 0;
}

bool WaitIdle(TVexoConnection& Engine, int Turns) {
    return enginefuzz::RunUntil([&] { return Idle(Engine); }, Turns);
}

// The step of an analogue scan is queued: the scan has not ended. Only an ASCAN queues the
// step, and it stamps the scan's start time, which a fresh engine holds at 0: until then the
// queue is not walked on every turn, which for a batch of hundreds of parts was a quarter of
// such an input's time.
bool ScanUnderWay(const TVexoConnection& Engine) {
    if (Engine.Head.ASCAN.Time == 0) {
        return false;
    }
    const TVexoCommands& queue = Engine.Commands();
    for (int i = 0; i < queue.Count(); ++i) {
        if (queue.Items(i)->CommandType == vexo::ecScanStep) {
            return true;
        }
    }
    return false;
}

// Turns a command may run before it is stopped (a leak scan runs until STOP, a fine scan takes
// long), and turns the STOP gets to end it. A scan point takes about two turns. A scan runs at
// most TurnsPerScan turns (about fourteen points: a buffer of up to twelve lines still sends
// its block, and a scan of fewer points ends by itself), and TurnsAfterFirstBlock turns once its
// first block has gone out (the next block of a short buffer and the buffer's reuse are
// reached). libFuzzer counts how often each piece of code ran, so without these bounds the
// corpus fills with scans that run as long as they are let.
constexpr int TurnsBeforeStop = 100;
constexpr int TurnsPerScan = 30;
// The scans of all pieces of an input together: an input of eight scans would otherwise run
// eight times the points of one, and the corpus fills with such inputs for the same reason.
constexpr int ScanTurnsPerInput = 40;
constexpr int TurnsAfterFirstBlock = 6;
constexpr int TurnsAfterStop = 2000;
constexpr int MaxPieces = 8;

// Runs one piece until the engine is idle, or until it is to be stopped (see above), taking its
// scan's turns from what the input has left. Returns whether it is idle.
bool RunPiece(TVexoConnection& Engine, const int& ScanBlocks, int& ScanTurnsLeft) {
    int scanTurns = 0;
    int afterBlock = 0;
    for (int turn = 0; turn < TurnsBeforeStop && !Idle(Engine); ++turn) {
        if (ScanUnderWay(Engine) && (++scanTurns > TurnsPerScan || --ScanTurnsLeft < 0)) {
            break;
        }
        if (ScanBlocks > 0 && ++afterBlock > TurnsAfterFirstBlock) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return Idle(Engine);
}

}  // namespace

// At most MaxPieces requests are played per input and the seeds are a few dozen bytes; 512 bytes
// hold that many requests of ordinary length, and the time goes to more inputs, not longer ones.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzoptions::DefaultMaxLength(argc, argv, 512);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    enginefuzz::EnsureApplication();
    // The virtual instrument never uses the link; scripted links spare each input building the
    // real serial and TCP transports, the costliest part of a fresh engine.
    TVexoConnection engine(nullptr,
                           std::make_unique<THeadLinkCycle>(std::make_unique<testsupport::MockSerialLink>(),
                                                            std::make_unique<testsupport::MockTcpLink>()));
    engine.Config.ConnectionType = 2;
    engine.PlainSleep = [](int) {};
    // Texts sent while a scan runs (after its start was answered) are its blocks; the answer to
    // the ASCAN itself comes before the scan's first step has started it.
    int scanBlocks = 0;
    engine.OnResponse = [&engine, &scanBlocks](const QString& Response) {
        enginefuzz::CheckFramed(Response);
        if (engine.Head.ASCAN.Started && ScanUnderWay(engine)) {
            ++scanBlocks;
        }
    };
    engine.VirtualInstrument().SetRandomSeed(1);
    engine.VirtualInstrument().AnswerTick = 0;
    engine.VirtualInstrument().LeakPointTick = 0;
    // The shipped spectrum, read once: reading it is most of what a fresh engine costs.
    static const TVirtualInstrument* const loaded = [] {
        auto* virt = new TVirtualInstrument;
        virt->LoadVirtualScan();
        return virt;
    }();
    engine.VirtualInstrument().VirtualScan = loaded->VirtualScan;
    engine.VirtualInstrument().MaxVirtualReading = loaded->MaxVirtualReading;

    const QByteArray input(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    int pieces = 0;
    int scanTurnsLeft = ScanTurnsPerInput;
    for (const QByteArray& piece : input.split('\0')) {
        if (++pieces > MaxPieces) {
            break;
        }
        scanBlocks = 0;
        try {
            engine.ClientCommand(QString::fromLatin1(piece));
        } catch (const Exception&) {
            // A request whose identifier is no number: refused to the caller.
        }
        if (!RunPiece(engine, scanBlocks, scanTurnsLeft)) {
            engine.ClientCommand(QStringLiteral("0:STOP"));
            if (!WaitIdle(engine, TurnsAfterStop)) {
                std::abort();  // nothing the client sends may keep the virtual instrument busy
            }
        }
    }
    return 0;
}
