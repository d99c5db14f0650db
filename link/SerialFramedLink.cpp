#include "link/SerialFramedLink.h"

#include <utility>

#include "foundation/Exceptions.h"
#include "link/SerialTransport.h"

namespace transport {

SerialFramedLink::SerialFramedLink(std::unique_ptr<SerialLink> Port, QObject* Parent)
    : FramedLink(Parent)
    , FPort(Port ? std::move(Port) : std::make_unique<SerialTransport>()) {
    connect(FPort.get(), &SerialLink::FrameReceived, this, &FramedLink::FrameReceived);
    connect(FPort.get(), &SerialLink::FrameTimeout, this, &FramedLink::FrameTimedOut);
    connect(FPort.get(), &SerialLink::ResetDetected, this, &FramedLink::RestartNotice);
    connect(FPort.get(), &SerialLink::LineError, this, &SerialFramedLink::OnLineError);
    FCloseCheck.setSingleShot(true);
    FCloseCheck.setInterval(CloseCheckMs);
    connect(&FCloseCheck, &QTimer::timeout, this, &SerialFramedLink::ReportClose);
}

SerialFramedLink::~SerialFramedLink() {
    // The port's last events, as it goes, find nobody to tell.
    FPort->disconnect(this);
}

QString SerialFramedLink::TimeoutText(const QString& FullCommand) const {
    Q_UNUSED(FullCommand);
    return QStringLiteral("Serial port timeout");
}

bool SerialFramedLink::Open(const TLinkTarget& Target) {
    // The close check belongs to the port closed before: made later it would find this
    // connection's port open.
    ReportClose();
    if (Target.ComPortNumber != 0) {
        emit Log(QStringLiteral("Opening serial Port"), 0);
        try {
            FPort->Open(Target.ComPortNumber);
        } catch (const Exception& e) {
            emit Log(QStringLiteral("Serial port not found or in use!") + u' ' + e.Message(), 0);
        }
        emit Log(FPort->IsOpen() ? QStringLiteral("Serial port opened succesfully")
                                 : QStringLiteral("Serial port not found or in use!"),
                 0);
    }
    return IsUp();
}

bool SerialFramedLink::Close() {
    const bool wasOpen = FPort->IsOpen();
    bool closed = true;
    emit Log(QStringLiteral("Closing serial port"), 0);
    try {
        FPort->Close();
    } catch (const Exception& e) {
        emit Log(e.Message(), 1);
        closed = false;
    }
    // Whether the port really closed shows a moment later.
    FClosePending = true;
    FCloseCheck.start();
    if (wasOpen && !FPort->IsOpen()) {
        // A closed port answers no request: the one waiting fails now.
        emit Lost();
    }
    return closed;
}

void SerialFramedLink::ReportClose() {
    FCloseCheck.stop();
    if (!std::exchange(FClosePending, false)) {
        return;
    }
    if (FPort->IsOpen()) {
        emit Log(QStringLiteral("ERROR unable to close serial port close!"), 1);
    } else {
        emit Log(QStringLiteral("Serial port closed succesfully"), 0);
    }
}

void SerialFramedLink::Write(const QByteArray& Frame) {
    try {
        FPort->Write(Frame);
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("Command raised exception: \r\n") + e.Message());
    }
}

void SerialFramedLink::OnLineError() {
    emit Log(QStringLiteral("Serial port error"), 1);
    if (!FPort->IsOpen()) {
        // The device went away and the port closed with it: nothing would ever end the wait
        // of a request on the line.
        emit Lost();
    }
}

}  // namespace transport
