#include "app/core/SorellInstrument.h"

#include "client/vexoClientUSB.h"
#include "foundation/Exceptions.h"
#include "link/BinaryProtocol.h"
#include "link/kzHID.h"

// The program's list opens every head and watches for changes from its first use, so it is made
// only for an instrument on USB; the handler goes onto each list the program makes.
THIDDevices& TSorellInstrument::USBHeads() {
    THIDDevices& devices = USBHeadList != nullptr ? *USBHeadList : HIDDevices();
    if (!devices.OnData)
        InstallVexoUSBEventHandler(devices);
    return devices;
}

TSorellInstrument::TSorellInstrument(TVexoConnection& Engine)
    : TInstrument(0)
    , FRelay(Engine, *this) {}

TSorellInstrument::~TSorellInstrument() {
    if (Connected())
        Disconnect();
}

void TSorellInstrument::SendText(const QString& text) {
    FRelay.PostCommand(text);
    if (!BinaryProtocol() || !USB())
        return;
    // A USB head answers directly; the engine still sees every command. A text the binary
    // protocol has no words for (a user's free command) stays the engine's alone: the command
    // is already in flight and must not be torn out of the dispatch.
    try {
        USBHeads().SendText(Serial_Number(), TextToBinary(text));
    } catch (const Exception& e) {
        Log(QStringLiteral("*** Exception: ") + e.Message());
    }
}

void TSorellInstrument::Connect() {
    PrepareConnect();
    SetConnected(true);
    if (USB()) {
        USBHeads();  // the head's first answers must find the handler in place
        Values().SetBinaryProtocol(true);
        LinkEstablished();
    }
}

void TSorellInstrument::Disconnect() {
    PrepareDisconnect();
}
