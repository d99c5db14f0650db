#include "tools/engineclient/EngineInstrument.h"

#include "client/vexoClientUSB.h"
#include "engine/vexoInterface.h"
#include "foundation/Exceptions.h"
#include "link/BinaryProtocol.h"
#include "link/kzHID.h"

namespace {

constexpr int TimeoutTickMilliseconds = 1000;

}  // namespace

// The program's list opens every head and watches for changes from its first use, so it is made
// only for an instrument on USB; the handler goes onto each list the program makes.
THIDDevices& TEngineInstrument::USBHeads() {
    THIDDevices& devices = USBHeadList != nullptr ? *USBHeadList : HIDDevices();
    if (!devices.OnData)
        InstallVexoUSBEventHandler(devices);
    return devices;
}

TEngineInstrument::TEngineInstrument(TVexoConnection& Engine)
    : TInstrument(0)
    , FEngine(Engine)
    , FContext(std::make_unique<QObject>()) {
    FEngine.OnResponse = [this](const QString& Response) {
        // Nothing else happens inside the engine's event: the client gets the text from the
        // event loop, after the engine has finished what it was doing.
        PendingResponses.append(Response);
        if (PendingResponses.size() == 1)
            QMetaObject::invokeMethod(
                FContext.get(), [this] { HandlePendingResponses(); }, Qt::QueuedConnection);
    };
    FTimeoutTimer.setInterval(TimeoutTickMilliseconds);
    QObject::connect(&FTimeoutTimer, &QTimer::timeout, FContext.get(), [this] { CheckTimeout(); });
    FTimeoutTimer.start();
}

TEngineInstrument::~TEngineInstrument() {
    FTimeoutTimer.stop();
    FEngine.OnResponse = nullptr;
    FContext.reset();
    if (Connected())
        Disconnect();
}

void TEngineInstrument::SendText(const QString& text) {
    LastWireText = text;
    QMetaObject::invokeMethod(
        FContext.get(), [this, text] { DeliverToEngine(text); }, Qt::QueuedConnection);
    if (!BinaryProtocol || !USB)
        return;
    // A USB head answers directly; the engine still sees every command. A text the binary
    // protocol has no words for (a user's free command) stays the engine's alone: the command
    // is already in flight and must not be torn out of the dispatch.
    try {
        USBHeads().SendText(Serial_Number, TextToBinary(text));
    } catch (const Exception& e) {
        Log(QStringLiteral("*** Exception: ") + e.Message());
    }
}

void TEngineInstrument::DeliverToEngine(const QString& text) {
    if (OnRelay)
        OnRelay(QStringLiteral(">>> ") + text);
    try {
        FEngine.ClientCommand(text);
    } catch (const Exception& e) {
        // Only a text without a numeric identifier is refused, and the client never sends one.
        Log(QStringLiteral("*** Exception: ") + e.Message());
    }
}

void TEngineInstrument::HandlePendingResponses() {
    while (!PendingResponses.isEmpty()) {
        const QString response = PendingResponses.takeFirst();
        if (OnRelay)
            OnRelay(QStringLiteral("<<< ") + response);
        try {
            DataReceived(response.toLatin1());
        } catch (const Exception&) {
            // Damaged text: the instrument has logged it and failed the command waiting for it.
        }
    }
}

void TEngineInstrument::Connect() {
    PrimaryClient = pcUnknown;
    HardwareConnected = true;
    LastConnectionFailed = false;
    TGDIsSet = false;
    slSetCache.Clear();
    slGetCache.Clear();
    WarnedWrongSerial = false;
    CheckVersion = true;
    InstrumentStatusOK = false;
    EmissionRetries = 0;
    InvalidateCache();
    FConnected = true;
    if (USB) {
        USBHeads();  // the head's first answers must find the handler in place
        BinaryProtocol = true;
        LinkEstablished();
    }
}

void TEngineInstrument::Disconnect() {
    FConnected = false;
    FBusy = false;
    InvalidateCache();
    InstrumentStatusOK = false;
    TGDIsSet = false;
}
