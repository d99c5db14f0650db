#include "tools/headsim/HeadSimulator.h"

#include <algorithm>

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "link/hdlc.h"
#include "tools/headsim/PtyPort.h"

namespace headsim {

namespace {

// A head restarts this long after it acknowledged a Reset request.
constexpr int RestartDelayMs = 100;
// Pieces of a split reply leave this far apart, long enough to arrive as separate reads.
constexpr int SplitGapMs = 5;
// A user may leave the program running for days; the request log keeps the recent part.
constexpr qsizetype RequestLogLimit = 100000;

QByteArray FrameWithBadCrc(const QByteArray& payload) {
    QByteArray body = hdlc::AppendCrc(payload);
    body[body.size() - 2] = static_cast<char>(~body[body.size() - 2]);
    body[body.size() - 1] = static_cast<char>(~body[body.size() - 1]);
    QByteArray frame;
    frame.append(DLE).append(STX).append(hdlc::Stuff(body)).append(DLE).append(ETX);
    return frame;
}

}  // namespace

// One way into the head: a TCP client or the pseudo-terminal, each with its own frame
// splitter, since a frame never spans two links.
class HeadLink : public QObject {
public:
    explicit HeadLink(LinkKind kind)
        : Kind(kind) {}

    virtual void Write(const QByteArray& bytes) = 0;

    const LinkKind Kind;
    hdlc::FrameSplitter Splitter;
};

namespace {

class TcpLink : public HeadLink {
public:
    explicit TcpLink(QTcpSocket* socket)
        : HeadLink(LinkKind::Tcp)
        , Socket(socket) {
        socket->setParent(this);
        // Replies are small and latency matters more than packing them.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    void Write(const QByteArray& bytes) override {
        if (Socket->state() == QAbstractSocket::ConnectedState) {
            Socket->write(bytes);
        }
    }

    QTcpSocket* const Socket;
};

class PtyLink : public HeadLink {
public:
    PtyLink()
        : HeadLink(LinkKind::Pty) {}

    void Write(const QByteArray& bytes) override { Port.Write(bytes); }

    PtyPort Port;
};

}  // namespace

HeadSimulator::HeadSimulator(quint64 seed, QObject* parent)
    : QObject(parent)
    , FModel(seed)
    , FRandom(seed ^ 0x5EEDF00Dull) {}

HeadSimulator::~HeadSimulator() {
    // A socket still connected closes while its link is destroyed and says so; that must not
    // reach a simulator that is half gone.
    for (const auto& link : FLinks) {
        if (link->Kind == LinkKind::Tcp) {
            static_cast<TcpLink*>(link.get())->Socket->disconnect(this);
        } else {
            static_cast<PtyLink*>(link.get())->Port.disconnect(this);
        }
    }
}

bool HeadSimulator::ListenTcp(quint16 port) {
    if (!FServer) {
        FServer = std::make_unique<QTcpServer>();
        connect(FServer.get(), &QTcpServer::newConnection, this, &HeadSimulator::AcceptTcpClients);
    }
    FServer->close();
    if (!FServer->listen(QHostAddress::LocalHost, port)) {
        FError = FServer->errorString();
        return false;
    }
    return true;
}

quint16 HeadSimulator::TcpPort() const {
    return FServer && FServer->isListening() ? FServer->serverPort() : 0;
}

bool HeadSimulator::OpenPty(const QString& linkPath) {
    if (!FPtyLink) {
        auto link = std::make_unique<PtyLink>();
        FPtyLink = link.get();
        connect(&link->Port, &PtyPort::bytesReceived, this, [this, l = link.get()](const QByteArray& bytes) {
            for (const QByteArray& body : l->Splitter.Feed(bytes)) {
                FrameReceived(l, body);
            }
        });
        FLinks.push_back(std::move(link));
    }
    FPtyLinkPath = linkPath;
    auto* pty = static_cast<PtyLink*>(FPtyLink);
    if (!pty->Port.Open(linkPath)) {
        FError = pty->Port.ErrorString();
        return false;
    }
    pty->Splitter.Reset();
    emit ptyPathChanged(pty->Port.SlavePath());
    return true;
}

QString HeadSimulator::PtyPath() const {
    return FPtyLink ? static_cast<PtyLink*>(FPtyLink)->Port.SlavePath() : QString();
}

int HeadSimulator::RequestCount(int opcode) const {
    return static_cast<int>(std::count_if(FRequests.begin(), FRequests.end(),
                                          [opcode](const HeadRequest& r) { return r.Opcode == opcode; }));
}

int HeadSimulator::TcpClients() const {
    return static_cast<int>(
        std::count_if(FLinks.begin(), FLinks.end(), [](const auto& l) { return l->Kind == LinkKind::Tcp; }));
}

void HeadSimulator::AcceptTcpClients() {
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        auto link = std::make_unique<TcpLink>(socket);
        TcpLink* l = link.get();
        connect(socket, &QTcpSocket::readyRead, this, [this, l] {
            for (const QByteArray& body : l->Splitter.Feed(l->Socket->readAll())) {
                FrameReceived(l, body);
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, l] { RemoveLink(l); });
        FLinks.push_back(std::move(link));
        emit clientConnected();
    }
}

void HeadSimulator::RemoveLink(HeadLink* link) {
    const auto it =
        std::find_if(FLinks.begin(), FLinks.end(), [link](const auto& l) { return l.get() == link; });
    if (it == FLinks.end()) {
        return;
    }
    // Called from the link's own signals: it goes once they have returned.
    it->release()->deleteLater();
    FLinks.erase(it);
    emit clientDisconnected();
}

void HeadSimulator::FrameReceived(HeadLink* link, const QByteArray& body) {
    const QByteArray unstuffed = hdlc::Unstuff(body);
    HeadRequest request;
    request.Link = link->Kind;
    request.CrcOk = false;
    if (unstuffed.size() >= 2) {
        request.Payload = unstuffed.left(unstuffed.size() - 2);
        const quint16 carried =
            static_cast<quint16>((static_cast<quint8>(unstuffed[unstuffed.size() - 2]) << 8) |
                                 static_cast<quint8>(unstuffed[unstuffed.size() - 1]));
        request.CrcOk = hdlc::Crc(request.Payload) == carried;
    }
    if (request.Payload.size() >= 3) {
        request.Channel = static_cast<quint8>(request.Payload[0]);
        request.Opcode = static_cast<quint8>(request.Payload[2]);
        request.Params = request.Payload.mid(3);
    }
    if (FRequests.size() >= RequestLogLimit) {
        FRequests.remove(0, RequestLogLimit / 2);
    }
    FRequests.append(request);
    emit requestReceived(request);

    // A damaged or truncated frame is not answered at all: the head cannot trust even the
    // opcode in it, and the engine's reply timer covers the loss.
    if (!request.CrcOk || request.Opcode < 0) {
        ++FBadFrames;
        return;
    }
    const auto opcode = static_cast<quint8>(request.Opcode);
    const std::optional<HeadFault> fault = FFaults.Next(opcode, FRandom);
    if (fault && fault->Kind == FaultKind::Restart) {
        Restart();
        return;
    }
    const HeadReply reply =
        fault && fault->Kind == FaultKind::Nak ? HeadReply::Refused() : FModel.Handle(opcode, request.Params);
    const QByteArray payload = FModel.Payload(opcode, reply);
    QByteArray frame =
        fault && fault->Kind == FaultKind::CorruptCrc ? FrameWithBadCrc(payload) : hdlc::EncodeFrame(payload);
    Transmit(link, opcode, std::move(frame), fault);
    if (reply.restartAfter) {
        // A head that has restarted meanwhile has forgotten the request.
        InThisRun(FLatencyMs + RestartDelayMs, this, [this] { Restart(); });
    }
}

void HeadSimulator::Transmit(HeadLink* link, int opcode, QByteArray frame,
                             const std::optional<HeadFault>& fault) {
    int delay = FLatencyMs;
    int pieceSize = 0;
    if (fault) {
        switch (fault->Kind) {
        case FaultKind::Drop:
            return;
        case FaultKind::Disconnect:
            if (link == FPtyLink) {
                HangUpPty();
            } else {
                static_cast<TcpLink*>(link)->Socket->abort();
            }
            return;
        case FaultKind::Delay:
            delay += fault->DelayMs;
            break;
        case FaultKind::Garbage:
            frame.prepend(fault->Garbage);
            break;
        case FaultKind::Split:
            pieceSize = fault->PieceSize;
            break;
        default:
            break;
        }
    }
    if (delay > 0) {
        // Tied to the link: a reply still pending when its link goes is never sent.
        InThisRun(delay, link,
                  [this, link, opcode, frame, pieceSize] { SendNow(link, opcode, frame, pieceSize); });
    } else {
        SendNow(link, opcode, frame, pieceSize);
    }
}

void HeadSimulator::InThisRun(int delayMs, QObject* context, std::function<void()> work) {
    // A link that lost its client lingers until deferred deletion, so the simulator is checked
    // as well as the context.
    QTimer::singleShot(delayMs, context,
                       [self = QPointer<HeadSimulator>(this), restarts = FRestarts, work = std::move(work)] {
                           if (self && self->FRestarts == restarts) {
                               work();
                           }
                       });
}

void HeadSimulator::SendNow(HeadLink* link, int opcode, const QByteArray& frame, int pieceSize) {
    emit replySent(opcode, frame);
    if (pieceSize <= 0 || pieceSize >= frame.size()) {
        link->Write(frame);
        return;
    }
    link->Write(frame.first(pieceSize));
    for (qsizetype at = pieceSize, n = 1; at < frame.size(); at += pieceSize, ++n) {
        InThisRun(static_cast<int>(n) * SplitGapMs, link,
                  [link, piece = frame.mid(at, pieceSize)] { link->Write(piece); });
    }
}

void HeadSimulator::Restart() {
    // A head that restarts sends nothing it had begun before: the rest of a frame on its way
    // out and the replies still waiting to leave are lost, and "RESET" is the last word of
    // the old run on every link.
    ++FRestarts;
    FModel.PowerCycle();
    for (const auto& link : FLinks) {
        link->Splitter.Reset();
        link->Write(QByteArray(RestartNotice));
    }
}

void HeadSimulator::SendRestartNotice() {
    Restart();
}

void HeadSimulator::HangUpPty() {
    auto* pty = static_cast<PtyLink*>(FPtyLink);
    pty->Port.Close();
    // A new terminal at once, as a re-plugged adapter would give; the link path follows it.
    if (pty->Port.Open(FPtyLinkPath)) {
        pty->Splitter.Reset();
        emit ptyPathChanged(pty->Port.SlavePath());
    } else {
        FError = pty->Port.ErrorString();
    }
}

void HeadSimulator::DropConnections() {
    std::vector<QTcpSocket*> sockets;
    for (const auto& link : FLinks) {
        if (link->Kind == LinkKind::Tcp) {
            sockets.push_back(static_cast<TcpLink*>(link.get())->Socket);
        }
    }
    for (QTcpSocket* socket : sockets) {
        socket->abort();
    }
    if (FPtyLink) {
        HangUpPty();
    }
}

}  // namespace headsim
