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

// Each chunk fed costs a turn of the event loop. The seeds are under fifty bytes, and 1 KB holds
// the replies to many of the requests sent and frames cut in every way.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzoptions::DefaultMaxLength(argc, argv, 1024);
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
            next < 100) {
            sendNext();
        }
    }
    return 0;
}
