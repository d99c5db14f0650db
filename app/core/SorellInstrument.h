// The program's client instrument over the in-process engine: wire texts go through the command
// relay to the engine's ClientCommand and the engine's responses come back to DataReceived. The
// main window, sorell-cli, the end-to-end tests and the benchmark all use this one class.
#pragma once

#include "app/core/CommandRelay.h"
#include "client/vexoClientInstrument.h"

class THIDDevices;
class TVexoConnection;

class TSorellInstrument : public TInstrument {
public:
    // The engine is not owned; its OnResponse belongs to the relay for the lifetime of this object.
    explicit TSorellInstrument(TVexoConnection& Engine);
    ~TSorellInstrument() override;

    // Stores the text as the relay's last command and queues its delivery to the engine. A USB
    // head in the binary value protocol also gets the encoded text directly.
    void SendText(const QString& text) override;
    // Resets the link state and marks the instrument connected; a USB head then starts in the
    // binary value protocol with the link's status reads, and the client's USB handler is
    // installed on the program's list of heads.
    void Connect() override;
    void Disconnect() override;

    TCommandRelay& Relay() { return FRelay; }
    TVexoConnection& Engine() { return FRelay.Engine(); }

    // The list of USB heads this instrument talks to; the program's list when not set. Not
    // owned.
    THIDDevices* USBHeadList = nullptr;

private:
    // The USB heads, with the client's handler taking their reports and their removal.
    THIDDevices& USBHeads();
    TCommandRelay FRelay;
};
