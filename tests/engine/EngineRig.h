// The engine with a scripted test head, the client's side of the text protocol, the engine
// log and headless UI hooks: what the engine's unit tests work with.
#pragma once

#include <memory>

#include <QString>
#include <QStringList>

#include "engine/vexoInterface.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/engine/TestHead.h"

namespace enginetest {

// A reply as the client reads it: "id:text" without STX and ETX.
QString Unwrapped(const QString& Response);
// Bytes written as hexadecimal pairs ("01 00 60").
QByteArray Hex(const char* Text);

class TEngineRig {
public:
    TEngineRig();
    ~TEngineRig();
    TEngineRig(const TEngineRig&) = delete;
    TEngineRig& operator=(const TEngineRig&) = delete;

    // Connects without the start-up commands and sets the head's protocol version.
    void ConnectQuietly(int Protocol = 8);
    // Sends "id:text".
    void Send(int ClientID, const QString& Text);
    // Sends and waits for one more reply; the reply ("id:text"), or empty on time-out.
    QString Ask(int ClientID, const QString& Text);
    // Waits until `Replies` has `Count` entries; false on time-out.
    bool WaitForReplies(int Count);
    // Waits until nothing is outstanding and the queue is empty.
    bool WaitIdle();

    // The unwrapped replies (progress texts left out), and the progress texts.
    QStringList Replies() const;
    QStringList Progress() const;
    // Error lines of the log without time and prefix, and whether any line contains a text.
    QStringList Errors() const;
    bool LogContains(const QString& Text) const;

    THeadlessUiHooks Ui;
    TScopedUiHooks UiScope{Ui};
    TTestHead* Head;  // owned by the engine
    std::unique_ptr<TVexoConnection> Engine;
    QStringList Responses;
    QStringList LogLines;
    QList<int> Sleeps;  // the plain waits the engine asked for, in ms
};

}  // namespace enginetest
