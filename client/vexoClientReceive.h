// The reply receiver and parser of the instrument: the text that comes back is collected, split
// into frames (STX, identifier, ":", reply, ETX; or STX, ">", percent, ">", text, ETX for
// progress), matched to the command in flight by its wire identifier, and handed to the
// completion step.
#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "foundation/DateTime.h"

class TInstrument;

class TReplyReceiver {
public:
    explicit TReplyReceiver(TInstrument& Hub);
    ~TReplyReceiver();
    TReplyReceiver(const TReplyReceiver&) = delete;
    TReplyReceiver& operator=(const TReplyReceiver&) = delete;

    // Every piece of text that comes back from the engine (or the USB head), whole frames,
    // parts of one or several. Damaged text (an identifier or a binary message that does not
    // read) is logged, fails the command that waited for it, leaves the receiving state free,
    // and is then raised as the system's error for the caller to log or ignore.
    void DataReceived(const QByteArray& NewData);

    const QByteArray& ReceivedBuffer() const { return FReceivedBuffer; }
    // Text that came in before the link was taken over and waits to be parsed.
    void SetReceivedBuffer(const QByteArray& Value) { FReceivedBuffer = Value; }
    bool ProcessingResponse() const { return FProcessingResponse; }
    bool InClientRead() const { return FInClientRead; }
    int LastReceivedCommandID() const { return FLastReceivedCommandID; }
    // A time-out stands for the reply of the command in flight.
    void SetLastReceivedCommandID(int Value) { FLastReceivedCommandID = Value; }
    TDateTime LastResponseTime() const { return FLastResponseTime; }
    // The link came up: nothing received before counts.
    void Reset();
    // No deferred parse may run any more; the instrument is going away.
    void Stop() { FTimerContext.reset(); }

private:
    void ProcessReceivedBuffer();
    void ScheduleProcessReceivedBuffer();
    void ParseReceived(const QByteArray& data);
    void ShowProgress(const QString& body);
    // Restores the receiving state after damaged text raised an error, and fails the command
    // that was waiting for it so that nothing waits on a reply that cannot come.
    void RecoverFromDamagedData(const QString& message);

    TInstrument& FHub;
    QByteArray FReceivedBuffer;
    bool FInClientRead = false;
    bool FProcessingResponse = false;
    int FLastReceivedCommandID = 0;
    TDateTime FLastResponseTime = 0;
    // Receives the deferred re-runs of ProcessReceivedBuffer, so none outlives the instrument.
    std::unique_ptr<QObject> FTimerContext;
    bool FReprocessScheduled = false;
};
