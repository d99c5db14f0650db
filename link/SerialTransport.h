// The serial line to a head over QSerialPort at 38400 baud (other line settings are the
// platform's defaults), with the frame and reset detectors and the platform's timer triggers.
// The engine reaches it through SerialFramedLink, and times its replies with a timer of its own.
// All events are signals on the thread that owns the object.
#pragma once

#include <array>
#include <deque>
#include <memory>

#include <QSerialPort>
#include <QTimer>

#include "link/HeadLink.h"
#include "link/PacketDetector.h"

namespace transport {

// What a user who may not open a serial device is told instead of a bare "permission denied":
// the group that owns the device (dialout on Debian) and how to join it.
QString SerialPermissionAdvice(const QString& devicePath);

class SerialTransport : public SerialLink {
    Q_OBJECT
public:
    static constexpr qint32 BaudRate = 38400;
    // 8192 ticks of the serial clock, about 450 s.
    static constexpr int DefaultFrameTimeoutTicks = 8192;
    // Triggers are freed by RemoveTimerTrigger or by closing the port.
    static constexpr int TimerTriggerCapacity = 32;
    // How long the line must stay quiet after a restart notice inside a frame before it counts
    // as the head's restart rather than reply data: a head sending a frame at 38400 baud leaves
    // well under a millisecond between bytes, one that restarts sends nothing for far longer.
    static constexpr int NoticeQuietMs = 500;

    explicit SerialTransport(QObject* parent = nullptr);
    ~SerialTransport() override;

    void Open(int portNumber) override;
    // Opens a device path directly (a pseudo-terminal in tests, a path the user typed).
    void OpenDevice(const QString& devicePath);
    int PortNumber() const override { return FPortNumber; }
    bool IsOpen() const override;
    void Write(const QByteArray& bytes) override;
    void Close() override;
    QString Description() const override { return FDevicePath; }

    int AddTimerTrigger() override;
    void SetTimerTrigger(int handle, int ticks) override;
    void RemoveTimerTrigger(int handle) override;

    // Bytes taken from the line through the detectors since the object was created.
    quint64 BytesReceived() const { return FBytesReceived; }

    int FrameTimeoutTicks() const { return FFrameTimeoutTicks; }
    void SetFrameTimeoutTicks(int ticks) { FFrameTimeoutTicks = ticks; }

private:
    void OnReadyRead();
    void OnPortError(QSerialPort::SerialPortError error);
    void OnFrameTimeout();
    void OnNoticeQuiet();
    void DeliverPending();
    void TakeEvents(std::vector<DetectorEvent>& events);
    void Emit(const DetectorEvent& event);

    QSerialPort FPort;
    QString FDevicePath;
    int FPortNumber = 0;
    quint64 FBytesReceived = 0;
    PacketDetector FDetector;
    QTimer FFrameTimer;
    // Runs while the detector holds a notice inside a frame.
    QTimer FNoticeTimer;
    int FFrameTimeoutTicks = DefaultFrameTimeoutTicks;
    std::array<std::unique_ptr<QTimer>, TimerTriggerCapacity> FTriggers;

    // Read but not yet through the detectors, and a delivery call posted for them.
    QByteArray FIncoming;
    bool FDeliveryPosted = false;
    // Detected and not yet handed to their handlers, in stream order.
    std::deque<DetectorEvent> FPending;
    // Bumped by Open and Close; events detected before are not delivered after.
    quint64 FGeneration = 0;
};

}  // namespace transport
