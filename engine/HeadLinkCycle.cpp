#include "engine/HeadLinkCycle.h"

#include <algorithm>

#include "engine/VexoCommand.h"
#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"

using transport::FramedLink;

THeadLinkCycle::THeadLinkCycle(std::unique_ptr<transport::SerialLink> Serial,
                               std::unique_ptr<transport::TcpLink> Tcp)
    : FSerial(std::move(Serial))
    , FTcp(std::move(Tcp)) {
    for (FramedLink* link : {static_cast<FramedLink*>(&FSerial), static_cast<FramedLink*>(&FTcp)}) {
        connect(link, &FramedLink::FrameReceived, this,
                [this, link](const QByteArray& Body) { OnFrame(*link, Body); });
        connect(link, &FramedLink::FrameTimedOut, this, [this, link] { OnFrameTimedOut(*link); });
        connect(link, &FramedLink::RestartNotice, this, [this, link] { OnRestartNotice(*link); });
        connect(link, &FramedLink::Lost, this, [this, link] { OnLost(*link); });
        connect(link, &FramedLink::Failed, this,
                [this, link](const QString& Text) { OnFailed(*link, Text); });
        // A line's log lines are written whichever line is in use: the serial port reports
        // its close a moment after it.
        connect(link, &FramedLink::Log, this, [this](const QString& Text, int Category) {
            if (Events()) {
                Events()->LinkLog(Text, Category);
            }
        });
    }
    FReplyTimer.setSingleShot(true);
    FReplyTimer.setTimerType(Qt::PreciseTimer);
    connect(&FReplyTimer, &QTimer::timeout, this, &THeadLinkCycle::OnReplyTimer);
    FQuietTimer.setSingleShot(true);
    connect(&FQuietTimer, &QTimer::timeout, this, [this] {
        FLateReplyOwed = false;
        ReleaseHeldRequest();
    });
}

THeadLinkCycle::~THeadLinkCycle() {
    // The lines' last events (a socket closing as it goes) find nobody to tell.
    Attach(nullptr);
    FSerial.disconnect(this);
    FTcp.disconnect(this);
}

int THeadLinkCycle::Protocol() const {
    return Events() ? Events()->LinkProtocol() : 0;
}

bool THeadLinkCycle::Connect(const TLinkTarget& Target) {
    FLink->ReportClose();
    ForgetLateReply();
    DisarmReply();
    FLink = Target.COMInstrument ? static_cast<FramedLink*>(&FSerial) : static_cast<FramedLink*>(&FTcp);
    const bool up = FLink->Open(Target);
    if (up) {
        ComPortClosingFailed = false;
    }
    return up;
}

void THeadLinkCycle::Disconnect() {
    ForgetLateReply();
    DisarmReply();
    if (!FLink->Close()) {
        ComPortClosingFailed = true;
    }
    Events()->LinkSetInCommand(false);
}

void THeadLinkCycle::Abandon() {
    ForgetLateReply();
    FLink->Abandon();
}

void THeadLinkCycle::Send(TVexoCommand& Command) {
    packet = ProcessedPacket{};
    packet.Waiting = no_packet;
    packet.PassFlag = false;
    packet.Valid = untested;
    packet.com_sent = static_cast<quint8>(Command.VexoCommandType & 0xFF);
    ++Command.Attempt;
    if (FLateReplyOwed) {
        // The head may still answer the request that timed out: had this one gone out now, that
        // answer would be taken for this one's. It waits until the late answer has come and
        // been dropped, or the link has stayed quiet long enough.
        FRequestHeld = true;
        return;
    }
    Transmit(Command);
}

void THeadLinkCycle::Transmit(TVexoCommand& Command) {
    ArmReply(qint64(Command.Timeout) * 1000 + FLink->ReplyAllowance());
    if (FLink->LogsRequests()) {
        Events()->LinkLogDetail(Command.SendPacketAsHex(), 2);
    }
    try {
        FLink->Write(Command.SendPacket);
    } catch (const Exception&) {
        DisarmReply();
        Events()->LinkSetInCommand(false);
        throw;
    }
}

void THeadLinkCycle::ArmReply(qint64 Milliseconds) {
    ReplyDeadline.setRemainingTime(Milliseconds);
    ReplyAwaited = true;
    if (!FReplyTimer.isActive() || ReplyDeadline < FTimerDue) {
        FTimerDue = ReplyDeadline;
        FReplyTimer.start(std::chrono::milliseconds(Milliseconds));
    }
}

void THeadLinkCycle::OnReplyTimer() {
    if (!ReplyAwaited || !Events()) {
        return;
    }
    if (!ReplyDeadline.hasExpired()) {
        // Armed for an earlier request: this one's time is not up yet.
        FTimerDue = ReplyDeadline;
        FReplyTimer.start(std::max<qint64>(ReplyDeadline.remainingTime(), 1));
        return;
    }
    TVexoCommand* top = Events()->LinkTopCommand();
    if (!Events()->LinkInCommand() || !top) {
        return;
    }
    DisarmReply();
    packet.Waiting = packet_timeout;
    Events()->LinkLog(FLink->TimeoutText(top->FullCommand), 1);
    ReplyOverdue();
    Events()->LinkReplyTimeout();
}

void THeadLinkCycle::ReplyOverdue() {
    // The request held behind a late answer is the one that has now failed.
    FRequestHeld = false;
    const TVexoCommand* top = Events()->LinkTopCommand();
    const int seconds = top ? top->Timeout : 5;
    FLateReplyOwed = true;
    FQuietTimer.start(std::min(seconds * 1000, MaxLateReplyWait));
}

void THeadLinkCycle::ForgetLateReply() {
    FLateReplyOwed = false;
    FRequestHeld = false;
    FQuietTimer.stop();
}

void THeadLinkCycle::ReleaseHeldRequest() {
    if (!FRequestHeld || !Events()) {
        return;
    }
    FRequestHeld = false;
    TVexoCommand* top = Events()->LinkTopCommand();
    if (!top || !Events()->LinkInCommand()) {
        return;
    }
    try {
        Transmit(*top);
    } catch (const Exception& e) {
        // Nobody is left to hear the error the hand-over would have raised: the request fails
        // as one the head never answered.
        Events()->LinkLog(e.Message(), 1);
        Events()->LinkReplyTimeout();
    }
}

bool THeadLinkCycle::TakeReply(const QByteArray& Body) {
    ProcessedPacket received = packet;
    received.Data = Body;
    hdlc::DecodeFrame(received);
    if (received.Waiting != packet_received) {
        return false;  // the head's own message, not a reply
    }
    if (FLateReplyOwed) {
        // The answer to the request that timed out: the link is clear again.
        Events()->LinkLog(QStringLiteral("Unexpected reply ignored (late): ") + BytesToHex(Body), 1);
        FLateReplyOwed = false;
        FQuietTimer.stop();
        if (FRequestHeld) {
            QTimer::singleShot(0, this, &THeadLinkCycle::ReleaseHeldRequest);
        }
        return false;
    }
    // Nothing can answer a request that has not gone out yet.
    const bool stale = FRequestHeld || !Events()->LinkInCommand() ||
                       (Protocol() >= 6 && received.Addr == hdlc::ReplyHeaderMark &&
                        received.com_response != received.com_sent);
    if (stale) {
        Events()->LinkLog(QStringLiteral("Unexpected reply ignored: ") + BytesToHex(Body), 1);
        return false;
    }
    packet = received;
    return true;
}

void THeadLinkCycle::OnFrame(const FramedLink& Link, const QByteArray& Body) {
    if (!Current(Link) || !TakeReply(Body)) {
        return;
    }
    DisarmReply();
    ++PacketsReceived;
    const bool intact = packet.Valid == validate_pass;
    const bool nak = packet.AckNak == hdlc::NAK && Protocol() > 5;
    const transport::CrcPolicy policy = Link.Crc();
    if (policy == transport::CrcPolicy::Checked) {
        packet.PassFlag = intact && !nak;
        if (!packet.PassFlag) {
            ++PacketErrors;
        }
    }
    Events()->LinkReply(packet.StrippedData, intact, nak, policy);
}

void THeadLinkCycle::OnFrameTimedOut(const FramedLink& Link) {
    if (!Current(Link)) {
        return;
    }
    DisarmReply();
    ++TimeoutCount;
    Events()->LinkLog(QStringLiteral("Packet Timeout"), 1);
    ReplyOverdue();
    Events()->LinkReplyTimeout();
}

void THeadLinkCycle::OnRestartNotice(const FramedLink& Link) {
    if (!Current(Link)) {
        return;
    }
    // A restarted head answers nothing it was asked before.
    ForgetLateReply();
    DisarmReply();
    Events()->LinkHeadReset();
}

void THeadLinkCycle::OnLost(const FramedLink& Link) {
    if (!Current(Link)) {
        return;
    }
    ForgetLateReply();
    DisarmReply();
    Events()->LinkLost();
}

void THeadLinkCycle::OnFailed(const FramedLink& Link, const QString& Text) {
    if (!Current(Link)) {
        return;
    }
    ForgetLateReply();
    DisarmReply();
    Events()->LinkError(Text);
}
