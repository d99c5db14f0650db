// The TCP/IP adapter as a framed link: the socket delivers raw bytes and frames are cut out of
// them here, where the head's restart notice is spotted too. The adapter's line is trusted, so
// a reply's CRC is not checked; its buffering earns a reply some time beyond the command's own
// time-out.
//
// The restart notice ("RESET") counts when it ends what has arrived: at once between frames;
// inside a frame, where the same five bytes may be reply data (a file from the head store) that
// goes on in the next segment, only once a tick of the link's timer has passed with nothing
// after it.
#pragma once

#include <memory>

#include <QTimer>

#include "link/FramedLink.h"
#include "link/HeadLink.h"
#include "link/hdlc.h"

namespace transport {

class TcpFramedLink : public FramedLink {
    Q_OBJECT
public:
    // The tick of the restart notice's wait, in ms.
    static constexpr int TickMs = 500;

    // Without a socket, the real TCP socket.
    explicit TcpFramedLink(std::unique_ptr<TcpLink> Socket = nullptr, QObject* Parent = nullptr);
    ~TcpFramedLink() override;

    TcpLink& Socket() { return *FSocket; }

    // How long a connect may take, and what a reply gets beyond the command's time-out (the
    // adapter's own buffering), in ms.
    int ConnectWait = 15000;
    int TimeoutMargin = 3000;

    CrcPolicy Crc() const override { return CrcPolicy::Unchecked; }
    int ReplyAllowance() const override { return TimeoutMargin; }
    bool LogsRequests() const override { return true; }
    QString TimeoutText(const QString& FullCommand) const override;
    bool Open(const TLinkTarget& Target) override;
    bool Close() override;
    void Abandon() override;
    bool IsUp() const override { return FConnected; }
    void Write(const QByteArray& Frame) override;

private:
    void OnConnected();
    void OnDisconnected();
    void OnError(TcpError& Error);
    void OnData(const QByteArray& Bytes);
    void OnTick();
    // Forgets the frame being received and the notice's wait.
    void ResetStream();
    // The head restarted: the frame being received is given up.
    void HeadRestarted();

    std::unique_ptr<TcpLink> FSocket;
    bool FConnected = false;
    bool FConnecting = false;
    // The byte stream: frames being assembled, and the newest bytes (where the restart notice
    // shows).
    hdlc::FrameSplitter FSplitter;
    QByteArray FTail;
    // Ticks since the notice ended what arrived inside a frame; -1: none.
    int FNoticeTicks = -1;
    QTimer FTick;
};

}  // namespace transport
