#include "link/SerialTransport.h"

#include <utility>

#include <QFileInfo>

#include "foundation/Exceptions.h"
#include "link/SerialPortMap.h"

namespace transport {

QString SerialPermissionAdvice(const QString& devicePath) {
    QString group = QFileInfo(devicePath).group();
    if (group.isEmpty() || group == QLatin1String("root"))
        group = QStringLiteral("dialout");
    return QStringLiteral(
               "The serial port %1 cannot be opened: permission denied. To use it, add your user to "
               "the %2 group and log in again (sudo adduser $USER %2).")
        .arg(devicePath, group);
}

SerialTransport::SerialTransport(QObject* parent)
    : SerialLink(parent) {
    FFrameTimer.setSingleShot(true);
    connect(&FFrameTimer, &QTimer::timeout, this, &SerialTransport::OnFrameTimeout);
    FNoticeTimer.setSingleShot(true);
    FNoticeTimer.setInterval(NoticeQuietMs);
    connect(&FNoticeTimer, &QTimer::timeout, this, &SerialTransport::OnNoticeQuiet);
    connect(&FPort, &QSerialPort::readyRead, this, &SerialTransport::OnReadyRead);
    connect(&FPort, &QSerialPort::errorOccurred, this, &SerialTransport::OnPortError);
}

SerialTransport::~SerialTransport() {
    // The port's own destructor would emit no signal we still want to hear.
    FPort.disconnect(this);
}

void SerialTransport::Open(int portNumber) {
    const QString path = SerialPortMap().DevicePath(portNumber);
    if (path.isEmpty()) {
        Close();
        throw Exception(QStringLiteral("No serial port has the number %1").arg(portNumber));
    }
    OpenDevice(path);
    FPortNumber = portNumber;
}

void SerialTransport::OpenDevice(const QString& devicePath) {
    Close();
    FDevicePath = devicePath;
    FPort.setPortName(devicePath);
    FPort.setBaudRate(BaudRate);
    if (!FPort.open(QIODevice::ReadWrite)) {
        if (FPort.error() == QSerialPort::PermissionError)
            throw Exception(SerialPermissionAdvice(devicePath));
        throw Exception(QStringLiteral("%1: %2").arg(devicePath, FPort.errorString()));
    }
}

bool SerialTransport::IsOpen() const {
    return FPort.isOpen();
}

void SerialTransport::Write(const QByteArray& bytes) {
    if (!FPort.isOpen())
        throw Exception(QStringLiteral("Serial port %1 is not open").arg(FDevicePath));
    if (FPort.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("%1: %2").arg(FDevicePath, FPort.errorString()));
    // Hand the request to the driver now: the caller may sleep without running the event loop.
    FPort.flush();
}

void SerialTransport::Close() {
    ++FGeneration;
    if (FPort.isOpen())
        FPort.close();
    FPortNumber = 0;
    FFrameTimer.stop();
    FNoticeTimer.stop();
    FDetector.Reset();
    FIncoming.clear();
    FPending.clear();
    for (auto& trigger : FTriggers)
        trigger.reset();
}

int SerialTransport::AddTimerTrigger() {
    if (!FPort.isOpen())
        return 0;
    for (int index = 0; index < TimerTriggerCapacity; ++index) {
        if (FTriggers[index])
            continue;
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        const int handle = index + 1;
        connect(timer.get(), &QTimer::timeout, this, [this, handle] { emit TimerTriggerFired(handle); });
        FTriggers[index] = std::move(timer);
        return handle;
    }
    return 0;
}

void SerialTransport::SetTimerTrigger(int handle, int ticks) {
    if (handle < 1 || handle > TimerTriggerCapacity || !FTriggers[handle - 1])
        throw Exception(QStringLiteral("Timer trigger %1 does not exist").arg(handle));
    FTriggers[handle - 1]->start(TicksToMilliseconds(qMax(ticks, 0)));
}

void SerialTransport::RemoveTimerTrigger(int handle) {
    if (handle >= 1 && handle <= TimerTriggerCapacity)
        FTriggers[handle - 1].reset();
}

void SerialTransport::OnReadyRead() {
    // Handled from a posted call, not inside readyRead: the port does not emit readyRead again
    // while a handler of it runs, and a handler of ours may wait in the event loop for the
    // next reply.
    FIncoming += FPort.readAll();
    if (!FDeliveryPosted && !FIncoming.isEmpty()) {
        FDeliveryPosted = true;
        QMetaObject::invokeMethod(this, &SerialTransport::DeliverPending, Qt::QueuedConnection);
    }
}

void SerialTransport::OnFrameTimeout() {
    FDetector.AbandonFrame();
    FNoticeTimer.stop();
    emit FrameTimeout();
}

void SerialTransport::OnNoticeQuiet() {
    // Bytes read but not yet through the detector went on from the notice: their delivery,
    // already posted, cancels it.
    if (!FIncoming.isEmpty())
        return;
    std::vector<DetectorEvent> events;
    FDetector.ConfirmNotice(events);
    TakeEvents(events);
}

void SerialTransport::DeliverPending() {
    FDeliveryPosted = false;
    const QByteArray bytes = std::exchange(FIncoming, {});
    FBytesReceived += quint64(bytes.size());
    std::vector<DetectorEvent> events;
    FDetector.Feed(bytes, events);
    // Restarted by every read that ends on a notice inside a frame: the quiet is counted from
    // the notice's last byte.
    if (FDetector.NoticePending())
        FNoticeTimer.start();
    else
        FNoticeTimer.stop();
    TakeEvents(events);
}

void SerialTransport::TakeEvents(std::vector<DetectorEvent>& events) {
    for (DetectorEvent& event : events) {
        // The frame time-out runs from a frame's start and belongs to the bytes, so it is
        // kept here, not when the frame's events reach their handlers.
        switch (event.kind) {
        case DetectorEvent::FrameStarted:
            FFrameTimer.start(TicksToMilliseconds(FFrameTimeoutTicks));
            break;
        case DetectorEvent::FrameDropped:
            FFrameTimer.stop();
            break;
        case DetectorEvent::FrameDelivered:
            FFrameTimer.stop();
            FPending.push_back(std::move(event));
            break;
        case DetectorEvent::ResetNotice:
            FPending.push_back(std::move(event));
            break;
        }
    }
    // A handler that waits in the event loop gets the events of later reads delivered from
    // a nested call, which takes them from the front of the same queue: the order of the
    // stream holds either way.
    const quint64 generation = FGeneration;
    while (!FPending.empty() && generation == FGeneration) {
        const DetectorEvent event = std::move(FPending.front());
        FPending.pop_front();
        Emit(event);
    }
}

void SerialTransport::Emit(const DetectorEvent& event) {
    switch (event.kind) {
    case DetectorEvent::FrameDelivered:
        emit FrameReceived(event.Body);
        break;
    case DetectorEvent::ResetNotice:
        emit ResetDetected();
        break;
    case DetectorEvent::FrameStarted:
    case DetectorEvent::FrameDropped:
        break;
    }
}

void SerialTransport::OnPortError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::NoError:
    // Failures to open are raised by Open itself; writing to a closed port by Write.
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
    case QSerialPort::NotOpenError:
        return;
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError: {
        // The device is gone (an adapter unplugged, the far end of a terminal closed): its
        // descriptor would report the failure again on every pass of the event loop. Closing
        // makes the link read as down, so the next command reconnects.
        const QString message = FPort.errorString();
        Close();
        emit LineError(message);
        return;
    }
    default:
        emit LineError(FPort.errorString());
        FPort.clearError();
        return;
    }
}

}  // namespace transport
