// Arbitrary client request text into the virtual instrument, in pieces (a 0x00 byte ends a
// piece), answered from the shipped spectrum. Every answer must be framed as the client protocol
// says; a command still running after a while (a leak scan ends only with STOP, a fine scan
// takes long) is stopped, and then the engine must end idle with an empty queue.
#include <cstddef>
#include <cstdint>

#include <QDeadlineTimer>

#include "engine/VirtualInstrument.h"
#include "engine/vexoInterface.h"
#include "foundation/Exceptions.h"
#include "fuzz/engine/FuzzSupport.h"

namespace {

// The virtual instrument answers from a 20 ms timer: waits are in time, not in turns.
bool WaitIdle(TVexoConnection& Engine, int Milliseconds) {
    const QDeadlineTimer deadline(Milliseconds);
    while (Engine.InCommand || Engine.Commands().Count() > 0) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

constexpr int MaxPieces = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    enginefuzz::EnsureApplication();
    TVexoConnection engine;
    engine.Config.ConnectionType = 2;
    engine.PlainSleep = [](int) {};
    engine.OnResponse = enginefuzz::CheckFramed;
    engine.VirtualInstrument().SetRandomSeed(1);

    const QByteArray input(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    int pieces = 0;
    for (const QByteArray& piece : input.split('\0')) {
        if (++pieces > MaxPieces) {
            break;
        }
        try {
            engine.ClientCommand(QString::fromLatin1(piece));
        } catch (const Exception&) {
            // A request whose identifier is no number: refused to the caller.
        }
        if (!WaitIdle(engine, 300)) {
            engine.ClientCommand(QStringLiteral("0:STOP"));
            if (!WaitIdle(engine, 5000)) {
                std::abort();  // nothing the client sends may keep the virtual instrument busy
            }
        }
    }
    return 0;
}
