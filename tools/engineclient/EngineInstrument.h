// The client instrument of a program that runs the engine in-process without windows (the
// command-line tool, the end-to-end tests, the benchmark): what the main window's instrument
// class does, with the window's posted messages replaced by queued calls on the main thread.
// Wire texts go to the engine's ClientCommand, and the engine's responses come back to
// DataReceived, each hand-over deferred to the event loop so neither side re-enters the other.
//
// It lives outside the client library because it links the engine, which the client must not.
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "client/vexoClientInstrument.h"

class THIDDevices;
class TVexoConnection;

class TEngineInstrument : public TInstrument {
public:
    // The engine is not owned; its OnResponse is taken over for the lifetime of this object.
    explicit TEngineInstrument(TVexoConnection& Engine);
    ~TEngineInstrument() override;

    // The last wire text handed to the engine.
    QString LastWireText;
    // Responses received from the engine and not yet handed to the client, oldest first.
    QStringList PendingResponses;
    // Each text as it crosses: ">>> " + wire text to the engine, "<<< " + response back.
    std::function<void(const QString& Line)> OnRelay;
    // The list of USB heads this instrument talks to; the program's list when not set. Not
    // owned.
    THIDDevices* USBHeadList = nullptr;

    void SendText(const QString& text) override;
    // Resets the link state and marks the instrument connected; a USB head then starts in the
    // binary value protocol with the link's status reads, and the client's USB handler is
    // installed on the program's list of heads.
    void Connect() override;
    void Disconnect() override;

    TVexoConnection& Engine() { return FEngine; }

private:
    // The USB heads, with the client's handler taking their reports and their removal.
    THIDDevices& USBHeads();
    void DeliverToEngine(const QString& text);
    void HandlePendingResponses();

    TVexoConnection& FEngine;
    // Receives the queued hand-overs, so none outlives this object.
    std::unique_ptr<QObject> FContext;
    // CheckTimeout once a second, as the main window's timer does.
    QTimer FTimeoutTimer;
};
