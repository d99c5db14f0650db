// Scripted transports for tests of the framed links and the head link cycle (which wraps them in
// SerialFramedLink and TcpFramedLink): they record what is written and let a test play the
// head and the line, faults included, without timers or devices.
//
// MockSerialLink hooks:
//   FailNextOpen(message)     the next Open raises Exception(message)
//   SetWriteFailure(message)  every Write raises Exception(message) until cleared with {}
//   Written()                 every Write so far, one entry per call
//   FeedReceived(bytes)       the head sends bytes: they pass the real packet detectors
//   InjectFrameTimeout()      the frame detector gives up on an unfinished frame
//   LineGoesQuiet()           nothing more comes for as long as the real port waits before it
//                             takes a restart notice inside a frame for the head's restart
//   InjectLineError(message)  a line error (the port stays open)
//   SetTriggerCapacity(n)     how many timer triggers can be allocated (0: none)
//   ArmedTicks(handle)        the ticks a trigger was last armed with, -1 when unarmed
//   FireTimerTrigger(handle)  an armed trigger runs out now
// MockTcpLink hooks:
//   AcceptConnection()              the pending Activate succeeds (Connected)
//   RefuseConnection(code, message) the pending Activate fails (ErrorOccurred)
//   FeedReceived(bytes)             the adapter sends bytes
//   DropConnection()                the adapter closes its end (Disconnected)
//   InjectError(code, message)      a socket error while connected
//   SetWriteFailure(message), Written()  as for the serial link
//   Activations()                   how many times Activate was called
#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QMap>

#include "link/HeadLink.h"
#include "link/PacketDetector.h"

namespace testsupport {

class MockSerialLink : public transport::SerialLink {
    Q_OBJECT
public:
    using SerialLink::SerialLink;

    void Open(int portNumber) override;
    int PortNumber() const override { return FPortNumber; }
    bool IsOpen() const override { return FOpen; }
    void Write(const QByteArray& bytes) override;
    void Close() override;
    QString Description() const override { return QStringLiteral("mock serial %1").arg(FPortNumber); }
    int AddTimerTrigger() override;
    void SetTimerTrigger(int handle, int ticks) override;
    void RemoveTimerTrigger(int handle) override;

    void FailNextOpen(const QString& message) { FOpenFailure = message; }
    void SetWriteFailure(const QString& message) { FWriteFailure = message; }
    const QList<QByteArray>& Written() const { return FWritten; }
    void FeedReceived(const QByteArray& bytes);
    void InjectFrameTimeout();
    void LineGoesQuiet();
    void InjectLineError(const QString& message) { emit LineError(message); }
    void SetTriggerCapacity(int capacity) { FCapacity = capacity; }
    int ArmedTicks(int handle) const;
    void FireTimerTrigger(int handle);

private:
    bool FOpen = false;
    int FPortNumber = 0;
    std::optional<QString> FOpenFailure;
    QString FWriteFailure;
    QList<QByteArray> FWritten;
    transport::PacketDetector FDetector;
    void Emit(const std::vector<transport::DetectorEvent>& events);

    int FCapacity = 32;
    QMap<int, int> FTriggers;  // handle -> ticks armed, -1 when unarmed
};

class MockTcpLink : public transport::TcpLink {
    Q_OBJECT
public:
    using TcpLink::TcpLink;

    void Activate() override;
    void Deactivate() override;
    bool IsOpen() const override { return FState == State::Connected; }
    void Write(const QByteArray& bytes) override;
    void Close() override { Deactivate(); }

    void AcceptConnection();
    void RefuseConnection(int code, const QString& message);
    void FeedReceived(const QByteArray& bytes) { emit DataReceived(bytes); }
    void DropConnection();
    void InjectError(int code, const QString& message);
    void SetWriteFailure(const QString& message) { FWriteFailure = message; }
    const QList<QByteArray>& Written() const { return FWritten; }
    int Activations() const { return FActivations; }

private:
    enum class State { Unconnected, Connecting, Connected };
    State FState = State::Unconnected;
    int FActivations = 0;
    QString FWriteFailure;
    QList<QByteArray> FWritten;
};

}  // namespace testsupport
