/*
 * Implements the scripted serial and TCP links. The serial mock keeps an open flag, a port number,
 * a packet detector and a map of timer triggers. It turns the detector's events, from fed bytes or
 * from a quiet line, into FrameReceived and ResetDetected signals. The TCP mock steps through
 * three states: Activate moves it from Unconnected to Connecting, and the test's AcceptConnection,
 * RefuseConnection or DropConnection calls move it on. Either mock records a write only while open
 * and with no write failure set.
 */
#include "tests/link/MockLinks.h"

#include <vector>

#include "foundation/Exceptions.h"

namespace testsupport {

void MockSerialLink::Open(int portNumber) {
    // Closing first means a reopen starts with a fresh detector and no triggers, and a failed open
    // leaves the link closed.
    Close();
    if (FOpenFailure) {
        const QString message = *FOpenFailure;
        // The injected failure is used once, so the next Open succeeds.
        FOpenFailure.reset();
        throw Exception(message);
    }
    FOpen = true;
    FPortNumber = portNumber;
}

void MockSerialLink::Write(const QByteArray& bytes) {
    if (!FOpen)
        throw Exception(QStringLiteral("Serial port is not open"));
    if (!FWriteFailure.isEmpty())
        throw Exception(FWriteFailure);
    FWritten.append(bytes);
}

void MockSerialLink::Close() {
    FOpen = false;
    FPortNumber = 0;
    FDetector.Reset();
    FTriggers.clear();
}

int MockSerialLink::AddTimerTrigger() {
    if (!FOpen)
        return 0;
    // Hands out the lowest free handle from 1 to FCapacity. For example, with handles 1 and 2
    // taken and 1 removed, the next call returns 1. A result of 0 means the link is closed or
    // full.
    for (int handle = 1; handle <= FCapacity; ++handle) {
        if (!FTriggers.contains(handle)) {
            // A value of -1 marks a handle that is allocated but not armed.
            FTriggers.insert(handle, -1);
            return handle;
        }
    }
    return 0;
}

void MockSerialLink::SetTimerTrigger(int handle, int ticks) {
    if (!FTriggers.contains(handle))
        throw Exception(QStringLiteral("Timer trigger %1 does not exist").arg(handle));
    FTriggers[handle] = ticks;
}

void MockSerialLink::RemoveTimerTrigger(int handle) {
    FTriggers.remove(handle);
}

int MockSerialLink::ArmedTicks(int handle) const {
    return FTriggers.value(handle, -1);
}

void MockSerialLink::FireTimerTrigger(int handle) {
    if (FTriggers.value(handle, -1) < 0)
        return;
    // Disarming before the emit makes each SetTimerTrigger fire at most once. Unknown or unarmed
    // handles are ignored.
    FTriggers[handle] = -1;
    emit TimerTriggerFired(handle);
}

void MockSerialLink::FeedReceived(const QByteArray& bytes) {
    if (!FOpen)
        return;
    std::vector<transport::DetectorEvent> events;
    FDetector.Feed(bytes, events);
    Emit(events);
}

void MockSerialLink::LineGoesQuiet() {
    if (!FOpen)
        return;
    std::vector<transport::DetectorEvent> events;
    // Only a notice still pending inside a frame yields events here: a dropped frame, then a reset
    // notice.
    FDetector.ConfirmNotice(events);
    Emit(events);
}

void MockSerialLink::Emit(const std::vector<transport::DetectorEvent>& events) {
    for (const transport::DetectorEvent& event : events) {
        if (event.kind == transport::DetectorEvent::FrameDelivered)
            emit FrameReceived(event.Body);
        else if (event.kind == transport::DetectorEvent::ResetNotice)
            emit ResetDetected();
    }
}

void MockSerialLink::InjectFrameTimeout() {
    FDetector.AbandonFrame();
    emit FrameTimeout();
}

void MockTcpLink::Activate() {
    ++FActivations;
    if (FState == State::Unconnected)
        FState = State::Connecting;
}

void MockTcpLink::Deactivate() {
    const bool wasConnected = FState == State::Connected;
    FState = State::Unconnected;
    // Disconnected is reported only from Connected, so a second Deactivate, or one during
    // Connecting, emits nothing.
    if (wasConnected)
        emit Disconnected();
}

void MockTcpLink::Write(const QByteArray& bytes) {
    if (FState != State::Connected)
        throw Exception(QStringLiteral("%1: not connected").arg(Description()));
    if (!FWriteFailure.isEmpty())
        throw Exception(FWriteFailure);
    FWritten.append(bytes);
}

void MockTcpLink::AcceptConnection() {
    if (FState != State::Connecting)
        return;
    FState = State::Connected;
    emit Connected();
}

void MockTcpLink::RefuseConnection(int code, const QString& message) {
    if (FState != State::Connecting)
        return;
    // A refused connect reports ErrorOccurred and never Disconnected.
    FState = State::Unconnected;
    InjectError(code, message);
}

void MockTcpLink::DropConnection() {
    if (FState != State::Connected)
        return;
    FState = State::Unconnected;
    emit Disconnected();
}

void MockTcpLink::InjectError(int code, const QString& message) {
    transport::TcpError error{code, message};
    emit ErrorOccurred(error);
}

}  // namespace testsupport
