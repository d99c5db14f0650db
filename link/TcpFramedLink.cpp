#include "link/TcpFramedLink.h"

#include "foundation/DelphiFormat.h"
#include "foundation/EventWait.h"
#include "link/TcpTransport.h"

namespace transport {

namespace {

const QByteArray NoticeBytes = QByteArrayLiteral("RESET");

}  // namespace

TcpFramedLink::TcpFramedLink(std::unique_ptr<TcpLink> Socket, QObject* Parent)
    : FramedLink(Parent)
    , FSocket(Socket ? std::move(Socket) : std::make_unique<TcpTransport>()) {
    connect(FSocket.get(), &TcpLink::Connected, this, &TcpFramedLink::OnConnected);
    connect(FSocket.get(), &TcpLink::Disconnected, this, &TcpFramedLink::OnDisconnected);
    connect(FSocket.get(), &TcpLink::ErrorOccurred, this, &TcpFramedLink::OnError);
    connect(FSocket.get(), &TcpLink::DataReceived, this, &TcpFramedLink::OnData);
    FTick.setInterval(TickMs);
    connect(&FTick, &QTimer::timeout, this, &TcpFramedLink::OnTick);
    FTick.start();
}

TcpFramedLink::~TcpFramedLink() {
    // The socket's last events, as it closes, find nobody to tell.
    FSocket->disconnect(this);
}

QString TcpFramedLink::TimeoutText(const QString& FullCommand) const {
    return QStringLiteral("TCP Timeout for command ") + FullCommand;
}

bool TcpFramedLink::Open(const TLinkTarget& Target) {
    FSocket->Deactivate();
    FConnected = false;
    FSocket->SetHost(Target.Host);
    FSocket->SetPort(Target.Port);
    ResetStream();
    FConnecting = true;
    FSocket->Activate();
    // The adapter answers a connect within moments when it is there; the wait lets the
    // socket's events (and everything else) through.
    ProcessEventsUntil([this] { return !FConnecting; }, ConnectWait);
    if (!FConnected) {
        FConnecting = false;
        FSocket->Deactivate();
        emit Log(Format(QStringLiteral("Failed to connect to %s:%d"), {Target.Host, Target.Port}), 1);
    }
    return FConnected;
}

bool TcpFramedLink::Close() {
    FSocket->Deactivate();
    FConnecting = false;
    return true;
}

void TcpFramedLink::Abandon() {
    FSocket->Deactivate();
    FConnected = false;
}

void TcpFramedLink::Write(const QByteArray& Frame) {
    ResetStream();
    FSocket->Write(Frame);
}

void TcpFramedLink::ResetStream() {
    FSplitter.Reset();
    FTail.clear();
    FNoticeTicks = -1;
}

void TcpFramedLink::OnConnected() {
    FConnected = true;
    FConnecting = false;
}

void TcpFramedLink::OnDisconnected() {
    FConnected = false;
    FConnecting = false;
    emit Lost();
}

void TcpFramedLink::OnError(TcpError& Error) {
    FConnecting = false;
    Error.ErrorCode = 0;  // handled here
    FConnected = false;
    emit Failed(Error.Message);
}

void TcpFramedLink::OnData(const QByteArray& Bytes) {
    const QList<QByteArray> frames = FSplitter.Feed(Bytes);
    FTail = (FTail + Bytes).right(NoticeBytes.size());
    // The notice ends what the head sent before it restarted, a frame it was sending included.
    // Inside a frame the same five bytes may be reply data that goes on in the next segment:
    // there they are the notice only when nothing follows them.
    const bool notice = FTail == NoticeBytes;
    const bool restarted = notice && !FSplitter.InFrame();
    FNoticeTicks = notice && FSplitter.InFrame() ? 0 : -1;
    for (const QByteArray& body : frames) {
        emit FrameReceived(body);
    }
    if (restarted) {
        HeadRestarted();
    }
}

void TcpFramedLink::OnTick() {
    if (FNoticeTicks >= 0 && ++FNoticeTicks >= 2) {
        // A whole tick without a byte after the notice: the head stopped in mid-frame.
        HeadRestarted();
    }
}

void TcpFramedLink::HeadRestarted() {
    ResetStream();
    emit RestartNotice();
}

}  // namespace transport
