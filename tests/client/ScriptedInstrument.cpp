/*
 * Implements the scripted instrument and the recording connector. SendText records each wire text
 * and, when a Responder is set, posts the answer through the event loop as a frame carrying the
 * same identifier. Reply instead frames a hand-written answer with the identifier of the last text
 * sent. The connector stores its own completions in Own and lists other connectors' commands
 * separately before the base class handles them.
 */
#include "tests/client/ScriptedInstrument.h"

#include <QTimer>

namespace clienttest {

// For example, Frame(2, "OK") yields STX, "2:OK", ETX.
QByteArray Frame(int id, const QString& text) {
    return '\x02' + QByteArray::number(id) + ':' + text.toLatin1() + '\x03';
}

// "7:READ TEMP" gives "READ TEMP". Without a colon, indexOf returns -1, so the whole text is kept.
QString CommandOf(const QString& wireText) {
    QString text = wireText.mid(wireText.indexOf(u':') + 1);
    if (text.startsWith(u'\x02') && text.endsWith(u'\x03'))
        text = text.mid(1, text.size() - 2);
    return text;
}

// Without a colon, left(-1) returns the whole text, and a non-numeric text converts to 0.
int IdOf(const QString& wireText) {
    return wireText.left(wireText.indexOf(u':')).toInt();
}

TScriptedInstrument::TScriptedInstrument()
    : TInstrument(0) {
    SetClock([this] { return FakeNow; });
}

void TScriptedInstrument::SendText(const QString& text) {
    Sent.append(text);
    if (!Responder)
        return;
    const int id = IdOf(text);
    const QString command = CommandOf(text);
    // FContext owns the posted call, so an answer still pending when the instrument is destroyed
    // is never delivered.
    QTimer::singleShot(0, &FContext, [this, id, command] {
        if (const std::optional<QString> reply = Responder(command))
            DataReceived(Frame(id, *reply));
    });
}

void TScriptedInstrument::Connect() {
    ++ConnectCalls;
    if (ConnectSucceeds)
        SetConnected(true);
}

QStringList TScriptedInstrument::SentCommands() const {
    QStringList commands;
    for (const QString& text : Sent)
        commands.append(CommandOf(text));
    return commands;
}

// Sent must not be empty, since its last entry supplies the identifier.
void TScriptedInstrument::Reply(const QString& text) {
    DataReceived(Frame(IdOf(Sent.last()), text));
}

TRecordingConnector::TRecordingConnector(TInstrument* instrument, bool autoSeize) {
    AutoSeize = autoSeize;
    if (instrument != nullptr)
        SetInstrument(instrument);
}

QStringList TRecordingConnector::OwnContents() const {
    QStringList contents;
    for (const TCompletion& c : Own)
        contents.append(c.Contents);
    return contents;
}

void TRecordingConnector::CommandSucceeded(TVEXOCommand* Command) {
    if (Command->Connector != this)
        OthersSucceeded.append(Command->Contents);
    TCustomVEXOConnector::CommandSucceeded(Command);
}

void TRecordingConnector::CommandFailed(TVEXOCommand* Command) {
    if (Command->Connector != this)
        OthersFailed.append(Command->Contents);
    TCustomVEXOConnector::CommandFailed(Command);
}

void TRecordingConnector::OwnCommandSucceeded(TVEXOCommand* Command) {
    Own.append({Command->Contents, Command->Response(), true, Command->Finished, Command->Cached});
    if (OnOwnSucceeded)
        OnOwnSucceeded(Command);
}

// The failure is recorded first and then handed to the base class.
void TRecordingConnector::OwnCommandFailed(TVEXOCommand* Command) {
    Own.append({Command->Contents, Command->Response(), false, Command->Finished, Command->Cached});
    if (OnOwnFailed)
        OnOwnFailed(Command);
    TCustomVEXOConnector::OwnCommandFailed(Command);
}

}  // namespace clienttest
