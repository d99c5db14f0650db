// The transports beneath the engine's head link, as one small family of interfaces: what every
// transport does (open state, write, close), and what only the serial line has (packet
// detectors, timer triggers) or only the TCP adapter has (host, port, raw bytes). The engine
// does not use them directly: each is wrapped in a framed link (FramedLink.h, with
// SerialFramedLink.h and TcpFramedLink.h) that hands its frames, the head's restart notice and
// the loss of the line to the link cycle in the same form.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace transport {

// The serial platform counts time in ticks of the PC's 18.2 Hz clock; the frame detector's
// time-out and the port's timer triggers are given in these units. 1675/92 is that clock's rate (1193182 / 65536 Hz) as a fraction.
constexpr int SecondsToTicks(int seconds) {
    return static_cast<int>(static_cast<qint64>(seconds) * 1675 / 92);
}
constexpr int TicksToMilliseconds(int ticks) {
    return static_cast<int>((static_cast<qint64>(ticks) * 92 * 1000 + 1675 / 2) / 1675);
}

// What a framed link needs from any transport. Write raises `Exception` with the platform's
// message when the bytes cannot be handed to the link.
class HeadLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~HeadLink() override;

    virtual bool IsOpen() const = 0;
    virtual void Write(const QByteArray& bytes) = 0;
    virtual void Close() = 0;
    // The device path or host:port, for log lines and messages.
    virtual QString Description() const = 0;
};

// The serial line: frames arrive already cut out of the byte stream by the frame detector
// (DLE STX ... DLE ETX, both delimiters removed, the body still DLE-stuffed); the head's
// restart notice is found by the reset detector; reply time-outs are timer triggers.
class SerialLink : public HeadLink {
    Q_OBJECT
public:
    using HeadLink::HeadLink;
    ~SerialLink() override;

    // Opens the port with this number (see SerialPortMap); raises `Exception` with the
    // platform's message when it cannot be opened. An open port is closed first.
    virtual void Open(int portNumber) = 0;
    virtual int PortNumber() const = 0;

    // Timer triggers: a handle (1, 2, ...) or 0 when none is available. A trigger fires once per
    // arming and stays allocated until removed or until the port closes.
    virtual int AddTimerTrigger() = 0;
    // Raises `Exception` for a handle that is not allocated.
    virtual void SetTimerTrigger(int handle, int ticks) = 0;
    // An unknown handle is ignored.
    virtual void RemoveTimerTrigger(int handle) = 0;

signals:
    void FrameReceived(const QByteArray& body);
    // A frame started but did not end within the frame detector's time-out.
    void FrameTimeout();
    void ResetDetected();
    void TimerTriggerFired(int handle);
    void LineError(const QString& message);
};

// A socket error as the socket platform reports it. The handler consumes the error by
// setting ErrorCode to 0; an unconsumed error is written to the program's warning output.
struct TcpError {
    int ErrorCode;    // errno-style system code (ECONNREFUSED, ETIMEDOUT, ...)
    QString Message;  // the system's text for it
};

// The TCP/IP adapter: a client socket to Host:Port that delivers raw bytes; its framed link
// (TcpFramedLink) assembles frames and spots the restart notice.
class TcpLink : public HeadLink {
    Q_OBJECT
public:
    using HeadLink::HeadLink;
    ~TcpLink() override;

    // The adapter's address, taken by the next Activate.
    virtual QString Host() const { return FHost; }
    virtual void SetHost(const QString& host) { FHost = host; }
    virtual int Port() const { return FPort; }
    virtual void SetPort(int port) { FPort = port; }
    // Host:Port
    QString Description() const override;
    // Starts connecting; the outcome arrives as Connected or ErrorOccurred.
    virtual void Activate() = 0;
    // Drops the connection at once; Disconnected follows when it was up.
    virtual void Deactivate() = 0;

signals:
    void Connected();
    void Disconnected();
    // Emitted for direct connections only: the handler may consume the error (see TcpError).
    void ErrorOccurred(transport::TcpError& error);
    void DataReceived(const QByteArray& bytes);

private:
    QString FHost;
    int FPort = 0;
};

}  // namespace transport
