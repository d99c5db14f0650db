// The engine's link to a real head, over the serial port or the TCP/IP adapter: connecting,
// handing one framed request at a time to the transport with its time-out, and turning what
// comes back into the engine's reply, time-out, head-reset and link events.
//
//   serial  frames arrive cut out by the port's frame detector; the reply time-out is a timer
//           trigger of the port armed for the command's Timeout; a reply with a bad CRC (or a
//           NAK from a head of protocol 6 and above) fails the attempt; "RESET" is spotted by
//           the port's reset detector
//   TCP     raw bytes are cut into frames here; the reply time-out is checked by a 500 ms timer
//           against Timeout + 3 s; the CRC is not checked (the adapter's line is trusted), a NAK
//           fails the command; "RESET" at the end of what has arrived is a restart (inside a
//           frame, once a timer tick has passed with nothing after it)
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
#include "foundation/DateTime.h"
#include "link/HeadLink.h"
#include "link/hdlc.h"

class THeadLinkCycle : public QObject, public TEngineLink {
    Q_OBJECT

public:
    // Without links, the real serial port and TCP socket.
    explicit THeadLinkCycle(std::unique_ptr<transport::SerialLink> Serial = nullptr,
                            std::unique_ptr<transport::TcpLink> Tcp = nullptr);
    ~THeadLinkCycle() override;

    bool Framed() const override { return true; }
    bool Connect(const TLinkTarget& Target) override;
    void Disconnect() override;
    void Abandon() override;
    bool IsUp() const override;
    void Send(TVexoCommand& Command) override;
    bool ClosingFailed() const override { return ComPortClosingFailed; }

    transport::SerialLink& SerialPort() { return *FSerial; }
    transport::TcpLink& ClientSocket() { return *FTcp; }

    // The system's link state.
    ProcessedPacket packet;
    int ComTrig = 0;
    bool ComPortClosingFailed = false;
    bool CheckCOMClose = false;
    bool ClientSocketConnected = false;
    bool ClientSocketBusy = false;
    // When the reply to the request on the wire is overdue (monotonic; expired before the first).
    QDeadlineTimer NextTCPTimeout{0};
    int PacketsReceived = 0;
    int PacketErrors = 0;
    int TimeoutCount = 0;

    // How long a TCP connect may take, and what a TCP reply gets beyond the command's
    // time-out (the adapter's own buffering), in ms.
    int TcpConnectWait = 15000;
    int TcpTimeoutMargin = 3000;
    // The longest the link waits for a late reply before it sends again, in ms: a command
    // behind the one that timed out must still be answered within the client's own time-out.
    int MaxLateReplyWait = 10000;

private:
    void OnSerialFrame(const QByteArray& Body);
    void OnSerialTimerTrigger(int Handle);
    void OnSerialFrameTimeout();
    void OnSerialReset();
    void OnSerialLineError(const QString& Message);
    void OnTcpConnected();
    void OnTcpDisconnected();
    void OnTcpError(transport::TcpError& Error);
    void OnTcpData(const QByteArray& Bytes);
    void OnTcpTimer();

    // Decodes a frame body; false when it is not the reply awaited now.
    bool TakeReply(const QByteArray& Body);
    // Arms the time-out and puts the request on the wire.
    void Transmit(TVexoCommand& Command);
    // A request timed out: the head may still answer it.
    void ReplyOverdue();
    // No late reply can come any more (a new or closed link, a restarted head).
    void ForgetLateReply();
    // Sends the request held back behind a late reply, if it is still waiting.
    void ReleaseHeldRequest();
    void RemoveTrigger();
    // The restart notice came over TCP: the frame being received is given up.
    void HeadRestarted();
    // Logs whether the serial port closed by the last disconnect is closed.
    void ReportCOMClose();
    int Protocol() const;

    std::unique_ptr<transport::SerialLink> FSerial;
    std::unique_ptr<transport::TcpLink> FTcp;
    bool FSerialMode = false;
    QTimer FTcpTimer;
    // The TCP byte stream: frames being assembled, and the newest bytes (where the restart
    // notice shows).
    hdlc::FrameSplitter FSplitter;
    QByteArray FTail;
    // Ticks of the TCP timer since the notice ended what arrived inside a frame; -1: none.
    int FNoticeTicks = -1;
    // A reply is owed to a request that timed out; the request handed over since then waits
    // (FRequestHeld) until it comes or FQuietTimer runs out.
    bool FLateReplyOwed = false;
    bool FRequestHeld = false;
    QTimer FQuietTimer;
};
