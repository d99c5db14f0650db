// The hand-over between the client instrument and the in-process engine, as the main window
// does it: a wire text from the client becomes the last command and a queued call sends it to
// the engine ("message $0401"); each engine response is queued and a queued call hands the
// pending ones to the client in order ("message $0402"). Deferring both directions to the event
// loop keeps either side from re-entering the other from inside its own processing.
//
// Without widgets, so the program, sorell-cli and the tests share it.
#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class TVexoConnection;
class TInstrument;

class TCommandRelay {
public:
    // Takes over the engine's OnResponse for its lifetime; neither engine nor instrument is owned.
    TCommandRelay(TVexoConnection& Engine, TInstrument& Instrument);
    ~TCommandRelay();
    TCommandRelay(const TCommandRelay&) = delete;
    TCommandRelay& operator=(const TCommandRelay&) = delete;

    // The last wire text handed over by the client.
    QString LastCommand;
    // Responses received from the engine and not yet handled, oldest first.
    QStringList PendingResponses;

    // Each text as it crosses, for the client list of the log window: ">>> " + command,
    // "<<< " + response.
    std::function<void(const QString& Line)> OnClientLine;
    // What the status bar shows: panel 0 the activity, panel 2 the last command and response.
    std::function<void(int Panel, const QString& Text)> OnStatus;

    // The client's SendText: stores the text and queues its delivery.
    void PostCommand(const QString& WireText);
    // The engine's response event: only queues.
    void OnResponse(const QString& Response);

    // The two queued handlers, public for tests that drive a pass by hand.
    void SendLastCommand();
    void HandlePendingResponses();

    TVexoConnection& Engine() { return FEngine; }

private:
    void Status(int Panel, const QString& Text);

    TVexoConnection& FEngine;
    TInstrument& FInstrument;
    // Receives the queued calls and the time-out ticks, so none outlives the relay.
    std::unique_ptr<QObject> FContext;
    // CheckTimeout of the client instrument once a second.
    QTimer FTimeoutTimer;
};

// The text after the first ':' of `s`; a text without ':' gives an empty text. Display only.
QString StripCommandID(const QString& s);
