// The head link as the engine's link cycle sees it: a line that carries one framed request at a
// time to the head and hands back whole reply frames, the head's restart notice and the loss of
// the line. Each kind of line (SerialFramedLink, TcpFramedLink) cuts frames out of its own byte
// stream, opens its own way and says how its replies are to be judged, so the cycle has one path
// for all of them.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Where the head is: the system's connection fields of the engine.
struct TLinkTarget {
    bool COMInstrument = false;  // serial port, else the TCP/IP adapter
    int ComPortNumber = 0;       // 0: none
    QString Host;
    int Port = 0;
};

namespace transport {

// How a line's replies are judged.
enum class CrcPolicy {
    // The line can damage a frame: a reply whose CRC fails, or a NAK from a head of protocol 6
    // and above, fails the attempt (the command may be sent again).
    Checked,
    // The line is trusted (the TCP/IP adapter checks its own): the CRC is not looked at, and a
    // NAK fails the command at once.
    Unchecked,
};

class FramedLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FramedLink() override;

    virtual CrcPolicy Crc() const = 0;
    // How long beyond a command's own time-out its reply may take on this line, in ms.
    virtual int ReplyAllowance() const = 0;
    // Whether each request's payload goes to the detailed log as it is sent.
    virtual bool LogsRequests() const { return false; }
    // The log line for a request whose reply did not come in time.
    virtual QString TimeoutText(const QString& FullCommand) const = 0;

    // Opens the line to the target with its log lines (waiting for it where the line needs
    // to); true when it is up.
    virtual bool Open(const TLinkTarget& Target) = 0;
    // Closes the line with its log lines; false when closing failed. Lost follows when the
    // line was up.
    virtual bool Close() = 0;
    // Gives up a connection that can no longer be trusted after a failure; a line that needs
    // no such step stays open.
    virtual void Abandon() {}
    // Writes now what the last Close left to report later (before the cycle opens a line).
    virtual void ReportClose() {}
    virtual bool IsUp() const = 0;
    // Puts a framed request on the line; a partial frame received before it is given up.
    // Raises `Exception` with the system's text when the request cannot be handed over.
    virtual void Write(const QByteArray& Frame) = 0;

signals:
    // A whole frame: the body between DLE STX and DLE ETX, still DLE-stuffed.
    void FrameReceived(const QByteArray& Body);
    // A frame started and never ended (the reply is lost).
    void FrameTimedOut();
    // The head announced that it restarted.
    void RestartNotice();
    // The line went down (dropped by the far end or closed here).
    void Lost();
    // The line failed; the text is the system's error text.
    void Failed(const QString& Text);
    void Log(const QString& Text, int Category);
};

}  // namespace transport
