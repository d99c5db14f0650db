// Arbitrary bytes from the head into the link cycle while requests are outstanding, over the
// TCP adapter (first byte even) or the serial port (odd): frames, pieces of frames, garbage and
// restart notices. Every client command is answered at most once, in framed texts.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QHash>
#include <QTimer>

#include "engine/HeadLinkCycle.h"
#include "engine/vexoInterface.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/engine/FuzzSupport.h"
#include "tests/link/MockLinks.h"

// Every frame the bytes hold answers a request, and the work of an input grows with the commands
// it answers (see MostCommands below). 320 bytes hold the replies to all of them, cut in every way;
// at 1 KB a long run slowed to a sixth of its start as its inputs grew.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzoptions::DefaultMaxLength(argc, argv, 320);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    if (Size < 2) {
        return 0;
    }
    enginefuzz::EnsureApplication();
    auto serial = std::make_unique<testsupport::MockSerialLink>();
    auto tcp = std::make_unique<testsupport::MockTcpLink>();
    auto* serialLink = serial.get();
    auto* tcpLink = tcp.get();
    TVexoConnection engine(nullptr, std::make_unique<THeadLinkCycle>(std::move(serial), std::move(tcp)));
    engine.PlainSleep = [](int) {};
    QHash<QString, int> answers;
    engine.OnResponse = [&](const QString& response) {
        enginefuzz::CheckFramed(response);
        const QString text = response.mid(1, response.size() - 2);
        if (!text.startsWith(u'>') && ++answers[text.section(u':', 0, 0)] > 1) {
            std::abort();  // a command answered twice
        }
    };

    const bool useSerial = Data[0] & 1;
    const int chunk = 1 + Data[1] % 17;
    if (useSerial) {
        engine.COMInstrument = true;
        engine.ComPortNumber = 2;
    } else {
        QTimer::singleShot(0, tcpLink, [tcpLink] { tcpLink->AcceptConnection(); });
    }
    engine.ConnectInstrument(false);
    engine.Head.Protocol = 8;

    const char* commands[] = {"READ TEMP", "READ ID", "READ RF_TEMP", "SET AMP_GAIN 1G", "READ SOFTVER"};
    // The TCP adapter's replies are not checked against their CRC, so nearly any bytes answer a
    // request and an input of a few hundred bytes could play a hundred commands. Past three
    // rounds of the five the commands only repeat; the bound kept a long run at a quarter of
    // the speed of its start.
    constexpr int MostCommands = 15;
    int next = 0;
    const auto sendNext = [&] {
        engine.ClientCommand(QStringLiteral("%1:%2").arg(next).arg(QLatin1String(commands[next % 5])));
        ++next;
    };
    sendNext();
    for (std::size_t at = 2; at < Size; at += static_cast<std::size_t>(chunk)) {
        const QByteArray bytes(reinterpret_cast<const char*>(Data + at),
                               static_cast<qsizetype>(std::min<std::size_t>(chunk, Size - at)));
        if (useSerial) {
            serialLink->FeedReceived(bytes);
        } else {
            tcpLink->FeedReceived(bytes);
        }
        enginefuzz::RunUntil([] { return true; }, 1);
        if (!engine.InCommand && engine.Commands().Count() == 0 && engine.InstrumentConnected() &&
            next < MostCommands) {
            sendNext();
        }
    }
    return 0;
}
