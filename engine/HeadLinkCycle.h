// The engine's link to a real head, over the serial port or the TCP/IP adapter: connecting,
// handing one framed request at a time to the line with its time-out, and turning what comes
// back into the engine's reply, time-out, head-reset and link events.
//
// Both lines are framed links (link/FramedLink.h), and the cycle has one path for them: the
// target picks the line, which opens and closes itself with its own log lines, cuts frames
// out of its bytes and spots the head's restart notice. What differs is the line's policy:
//
//   serial  the port's frame and reset detectors cut the frames; a reply is due within the
//           command's Timeout; a reply with a bad CRC (or a NAK from a head of protocol 6 and
//           above) fails the attempt; a frame the detector gives up on times the request out
//   TCP     the link cuts the adapter's raw bytes into frames; a reply is due within Timeout
//           + TcpFramedLink::TimeoutMargin (the adapter's buffering); the CRC is not checked
//           (the adapter's line is trusted) and a NAK fails the command at once; "RESET" at the
//           end of what has arrived is a restart (inside a frame, once a tick of the link's
//           timer has passed with nothing after it)
//
// One timer watches the reply to the request on the line, armed as the request goes out and
// disarmed by its reply, the restart notice or the end of the line.
//
// A frame that arrives while no request is outstanding, or whose echoed opcode (protocol 6 and
// above) is not the one sent, is a late reply to an earlier request and is not taken as the
// reply to the present one. The head's replies carry no sequence number, so after a time-out
// the next request is held back until the late reply has come (and been dropped) or the link
// has stayed quiet for the timed-out request's own time-out: a late reply of the same opcode
// would otherwise be taken for the next request's, and every later reply be one behind.
#pragma once

#include <memory>

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include "engine/EngineLink.h"
#include "link/HeadLink.h"
#include "link/SerialFramedLink.h"
#include "link/TcpFramedLink.h"
#include "link/hdlc.h"

class THeadLinkCycle : public QObject, public TEngineLink {
    Q_OBJECT

public:
    // Without transports, the real serial port and TCP socket.
    explicit THeadLinkCycle(std::unique_ptr<transport::SerialLink> Serial = nullptr,
                            std::unique_ptr<transport::TcpLink> Tcp = nullptr);
    ~THeadLinkCycle() override;

    bool Framed() const override { return true; }
    bool Connect(const TLinkTarget& Target) override;
    void Disconnect() override;
    void Abandon() override;
    bool IsUp() const override { return FLink->IsUp(); }
    void Send(TVexoCommand& Command) override;
    bool ClosingFailed() const override { return ComPortClosingFailed; }

    transport::SerialFramedLink& Serial() { return FSerial; }
    transport::TcpFramedLink& Tcp() { return FTcp; }
    transport::SerialLink& SerialPort() { return FSerial.Port(); }
    transport::TcpLink& ClientSocket() { return FTcp.Socket(); }

    // The system's link state.
    ProcessedPacket packet;
    bool ComPortClosingFailed = false;
    // When the reply to the request on the line is overdue (monotonic), while ReplyAwaited.
    QDeadlineTimer ReplyDeadline;
    bool ReplyAwaited = false;
    int PacketsReceived = 0;
    int PacketErrors = 0;
    int TimeoutCount = 0;

    // The longest the link waits for a late reply before it sends again, in ms: a command
    // behind the one that timed out must still be answered within the client's own time-out.
    int MaxLateReplyWait = 10000;

private:
    // Whether the event comes from the line in use: the other one's are stale.
    bool Current(const transport::FramedLink& Link) const { return &Link == FLink && Events(); }
    void OnFrame(const transport::FramedLink& Link, const QByteArray& Body);
    void OnFrameTimedOut(const transport::FramedLink& Link);
    void OnRestartNotice(const transport::FramedLink& Link);
    void OnLost(const transport::FramedLink& Link);
    void OnFailed(const transport::FramedLink& Link, const QString& Text);
    void OnReplyTimer();

    // Decodes a frame body; false when it is not the reply awaited now.
    bool TakeReply(const QByteArray& Body);
    // Arms the time-out and puts the request on the line.
    void Transmit(TVexoCommand& Command);
    void ArmReply(qint64 Milliseconds);
    void DisarmReply() { ReplyAwaited = false; }
    // A request timed out: the head may still answer it.
    void ReplyOverdue();
    // No late reply can come any more (a new or closed link, a restarted head).
    void ForgetLateReply();
    // Sends the request held back behind a late reply, if it is still waiting.
    void ReleaseHeldRequest();
    int Protocol() const;

    transport::SerialFramedLink FSerial;
    transport::TcpFramedLink FTcp;
    // The line of the last target (TCP before the first).
    transport::FramedLink* FLink = &FTcp;
    // Runs out at FTimerDue; a request with a later deadline finds it running and leaves it,
    // so that a reply in time costs no timer start.
    QTimer FReplyTimer;
    QDeadlineTimer FTimerDue;
    // A reply is owed to a request that timed out; the request handed over since then waits
    // (FRequestHeld) until it comes or FQuietTimer runs out.
    bool FLateReplyOwed = false;
    bool FRequestHeld = false;
    QTimer FQuietTimer;
};
