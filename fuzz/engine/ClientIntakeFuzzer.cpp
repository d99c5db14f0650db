// Arbitrary client request text into a connected engine, in pieces (a 0x00 byte ends a piece),
// with a head that answers every request. The engine must answer in framed texts, raise only its
// own error for a bad identifier, and end idle with an empty queue.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/vexoInterface.h"
#include "foundation/Exceptions.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/engine/FuzzSupport.h"
#include "tests/engine/TestHead.h"

namespace {

// Requests played per input: more than the queue rules ever look back over, while an input of
// a few kilobytes cut at every 0x00 byte would be hundreds of requests, each waited for to the
// end. At 32, the inputs of more than 16 requests were a third of the corpus and took seven
// tenths of its event-loop turns: libFuzzer counts how often code runs, so longer inputs looked
// new for repeating what shorter ones did.
constexpr int MaxPieces = 16;

// A head that answers every request.
enginetest::TTestHead* AnsweringHead() {
    auto* head = new enginetest::TTestHead;
    head->SetReply(0x00, QByteArray("VXH 1.0:8"));
    head->SetReply(0x60, QByteArray::fromHex("010203040506"));
    head->SetReply(0x01, QByteArray::fromHex("800000"));
    head->SetReply(0x71, QByteArray::fromHex("00800700800700000001"));
    return head;
}

// An engine that has run its connect check against that head, once per process: the eleven
// requests of the check were most of what an input cost.
const TVexoConnection& ConnectedEngine() {
    static TVexoConnection* const connected = [] {
        auto* engine = new TVexoConnection(nullptr, std::unique_ptr<TEngineLink>(AnsweringHead()));
        engine->PlainSleep = [](int) {};
        engine->OnResponse = enginefuzz::CheckFramed;
        engine->ConnectInstrument(true);
        if (!enginefuzz::RunUntil([&] { return !engine->InCommand && engine->Commands().Count() == 0; }) ||
            !engine->InstrumentConnected()) {
            std::abort();  // the connect check did not finish against a head that answers everything
        }
        return engine;
    }();
    return *connected;
}

}  // namespace

// The seeds are under a hundred bytes; 512 bytes still hold MaxPieces requests of the length
// a client sends.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzoptions::DefaultMaxLength(argc, argv, 512);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    enginefuzz::EnsureApplication();
    // Every input starts from the same state: a fresh engine and head, up and as the connect
    // check left the engine of ConnectedEngine.
    const TVexoConnection& connected = ConnectedEngine();
    auto* head = AnsweringHead();
    head->Connect(TLinkTarget());
    TVexoConnection engine(nullptr, std::unique_ptr<TEngineLink>(head));
    engine.PlainSleep = [](int) {};
    engine.OnResponse = enginefuzz::CheckFramed;
    engine.StartFrom(connected);
    if (!engine.InstrumentConnected()) {
        std::abort();
    }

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
        if (!enginefuzz::RunUntil([&] { return !engine.InCommand && engine.Commands().Count() == 0; })) {
            std::abort();  // the engine got stuck with a head that answers everything
        }
    }
    return 0;
}
