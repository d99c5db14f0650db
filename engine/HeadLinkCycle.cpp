#include "engine/HeadLinkCycle.h"

#include <algorithm>

#include "engine/VexoCommand.h"
#include "foundation/DateTime.h"
#include "foundation/DelphiFormat.h"
#include "foundation/EventWait.h"
#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"
#include "link/SerialTransport.h"
#include "link/TcpTransport.h"

namespace {

const QByteArray RestartNotice = QByteArrayLiteral("RESET");

}  // namespace

THeadLinkCycle::THeadLinkCycle(std::unique_ptr<transport::SerialLink> Serial,
                               std::unique_ptr<transport::TcpLink> Tcp)
    : FSerial(Serial ? std::move(Serial) : std::make_unique<transport::SerialTransport>())
    , FTcp(Tcp ? std::move(Tcp) : std::make_unique<transport::TcpTransport>()) {
    connect(FSerial.get(), &transport::SerialLink::FrameReceived, this, &THeadLinkCycle::OnSerialFrame);
    connect(FSerial.get(), &transport::SerialLink::TimerTriggerFired, this,
            &THeadLinkCycle::OnSerialTimerTrigger);
    connect(FSerial.get(), &transport::SerialLink::FrameTimeout, this, &THeadLinkCycle::OnSerialFrameTimeout);
    connect(FSerial.get(), &transport::SerialLink::ResetDetected, this, &THeadLinkCycle::OnSerialReset);
    connect(FSerial.get(), &transport::SerialLink::LineError, this, &THeadLinkCycle::OnSerialLineError);
    connect(FTcp.get(), &transport::TcpLink::Connected, this, &THeadLinkCycle::OnTcpConnected);
    connect(FTcp.get(), &transport::TcpLink::Disconnected, this, &THeadLinkCycle::OnTcpDisconnected);
    connect(FTcp.get(), &transport::TcpLink::ErrorOccurred, this, &THeadLinkCycle::OnTcpError);
    connect(FTcp.get(), &transport::TcpLink::DataReceived, this, &THeadLinkCycle::OnTcpData);
    FTcpTimer.setInterval(500);
    connect(&FTcpTimer, &QTimer::timeout, this, &THeadLinkCycle::OnTcpTimer);
    FTcpTimer.start();
    FQuietTimer.setSingleShot(true);
    connect(&FQuietTimer, &QTimer::timeout, this, [this] {
        FLateReplyOwed = false;
        ReleaseHeldRequest();
    });
}

THeadLinkCycle::~THeadLinkCycle() {
    // The transports' last events (a socket closing as it goes) find nobody to tell.
    Attach(nullptr);
    FSerial->disconnect(this);
    FTcp->disconnect(this);
}

int THeadLinkCycle::Protocol() const {
    return Events() ? Events()->LinkProtocol() : 0;
}

bool THeadLinkCycle::IsUp() const {
    return FSerialMode ? FSerial->IsOpen() : ClientSocketConnected;
}

bool THeadLinkCycle::Connect(const TLinkTarget& Target) {
    // The close check belongs to the port closed before: reported on a later tick it would
    // find this connection's port open and take its request off the wire.
    if (CheckCOMClose) {
        CheckCOMClose = false;
        ReportCOMClose();
    }
    ForgetLateReply();
    FSerialMode = Target.COMInstrument;
    if (FSerialMode) {
        if (Target.ComPortNumber != 0) {
            Events()->LinkLog(QStringLiteral("Opening serial Port"), 0);
            try {
                FSerial->Open(Target.ComPortNumber);
            } catch (const Exception& e) {
                Events()->LinkLog(QStringLiteral("Serial port not found or in use!") + u' ' + e.Message(), 0);
            }
            Events()->LinkLog(FSerial->IsOpen() ? QStringLiteral("Serial port opened succesfully")
                                                : QStringLiteral("Serial port not found or in use!"),
                              0);
        }
    } else {
        FTcp->Deactivate();
        ClientSocketConnected = false;
        FTcp->SetHost(Target.Host);
        FTcp->SetPort(Target.Port);
        FSplitter.Reset();
        FTail.clear();
        FNoticeTicks = -1;
        ClientSocketBusy = true;
        FTcp->Activate();
        // The adapter answers a connect within moments when it is there; the wait lets the
        // socket's events (and everything else) through.
        ProcessEventsUntil([this] { return !ClientSocketBusy; }, TcpConnectWait);
        if (!ClientSocketConnected) {
            ClientSocketBusy = false;
            FTcp->Deactivate();
            Events()->LinkLog(
                Format(QStringLiteral("Failed to connect to %s:%d"), {Target.Host, Target.Port}), 1);
        }
    }
    if (IsUp()) {
        ComPortClosingFailed = false;
    }
    return IsUp();
}

void THeadLinkCycle::Disconnect() {
    ForgetLateReply();
    if (FSerialMode) {
        const bool wasOpen = FSerial->IsOpen();
        Events()->LinkLog(QStringLiteral("Closing serial port"), 0);
        try {
            RemoveTrigger();
            FSerial->Close();
        } catch (const Exception& e) {
            Events()->LinkLog(e.Message(), 1);
            ComPortClosingFailed = true;
        }
        CheckCOMClose = true;
        if (wasOpen && !FSerial->IsOpen()) {
            // A closed port answers no request: the one waiting fails now, as over TCP.
            Events()->LinkLost();
        }
    } else {
        FTcp->Deactivate();
        ClientSocketBusy = false;
        Events()->LinkSetInCommand(false);
    }
}

void THeadLinkCycle::Abandon() {
    ForgetLateReply();
    FTcp->Deactivate();
    ClientSocketConnected = false;
}

void THeadLinkCycle::RemoveTrigger() {
    if (ComTrig != 0) {
        FSerial->RemoveTimerTrigger(ComTrig);
        ComTrig = 0;
    }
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
    FSplitter.Reset();
    FTail.clear();
    FNoticeTicks = -1;

    if (FSerialMode) {
        try {
            RemoveTrigger();
            int handle = FSerial->AddTimerTrigger();
            if (handle == 0) {
                // The port has run out of triggers: a fresh port has them all again.
                const int port = FSerial->PortNumber();
                FSerial->Close();
                FSerial->Open(port);
                handle = FSerial->AddTimerTrigger();
                if (handle == 0) {
                    throw Exception(QStringLiteral("Bad timer trigger handle!"));
                }
            }
            ComTrig = handle;
            FSerial->SetTimerTrigger(handle, transport::SecondsToTicks(Command.Timeout));
            FSerial->Write(Command.SendPacket);
        } catch (const Exception& e) {
            Events()->LinkSetInCommand(false);
            throw Exception(QStringLiteral("Command raised exception: \r\n") + e.Message());
        }
        return;
    }

    NextTCPTimeout.setRemainingTime(qint64(Command.Timeout) * 1000 + TcpTimeoutMargin);
    ClientSocketBusy = true;
    Events()->LinkLogDetail(Command.SendPacketAsHex(), 2);
    try {
        FTcp->Write(Command.SendPacket);
    } catch (const Exception&) {
        ClientSocketBusy = false;
        Events()->LinkSetInCommand(false);
        throw;
    }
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

void THeadLinkCycle::OnSerialFrame(const QByteArray& Body) {
    if (!Events() || !TakeReply(Body)) {
        return;
    }
    RemoveTrigger();
    const bool nak = packet.AckNak == hdlc::NAK && Protocol() > 5;
    packet.PassFlag = packet.Valid == validate_pass && !nak;
    ++PacketsReceived;
    if (!packet.PassFlag) {
        ++PacketErrors;
    }
    Events()->LinkReply(packet.StrippedData, packet.PassFlag, nak);
}

void THeadLinkCycle::OnSerialTimerTrigger(int Handle) {
    if (!Events() || packet.Waiting == packet_received || Handle != ComTrig) {
        return;
    }
    RemoveTrigger();
    packet.Waiting = packet_timeout;
    Events()->LinkLog(QStringLiteral("Serial port timeout"), 1);
    ReplyOverdue();
    Events()->LinkReplyTimeout();
}

void THeadLinkCycle::OnSerialFrameTimeout() {
    if (!Events()) {
        return;
    }
    ++TimeoutCount;
    Events()->LinkLog(QStringLiteral("Packet Timeout"), 1);
    ReplyOverdue();
    Events()->LinkReplyTimeout();
}

void THeadLinkCycle::OnSerialReset() {
    if (Events()) {
        // A restarted head answers nothing it was asked before.
        ForgetLateReply();
        RemoveTrigger();
        Events()->LinkHeadReset();
    }
}

void THeadLinkCycle::OnSerialLineError(const QString& Message) {
    Q_UNUSED(Message);
    if (!Events()) {
        return;
    }
    Events()->LinkLog(QStringLiteral("Serial port error"), 1);
    if (FSerialMode && !FSerial->IsOpen()) {
        ForgetLateReply();
        // The device went away and the port closed with it, taking the reply timer along:
        // nothing would ever end the wait of a request on the wire.
        ComTrig = 0;
        Events()->LinkLost();
    }
}

void THeadLinkCycle::OnTcpConnected() {
    ClientSocketConnected = true;
    ClientSocketBusy = false;
}

void THeadLinkCycle::OnTcpDisconnected() {
    ForgetLateReply();
    ClientSocketConnected = false;
    ClientSocketBusy = false;
    if (Events()) {
        Events()->LinkLost();
    }
}

void THeadLinkCycle::OnTcpError(transport::TcpError& Error) {
    ForgetLateReply();
    ClientSocketBusy = false;
    Error.ErrorCode = 0;  // handled here
    ClientSocketConnected = false;
    if (Events()) {
        Events()->LinkError(Error.Message);
    }
}

void THeadLinkCycle::OnTcpData(const QByteArray& Bytes) {
    if (!Events()) {
        return;
    }
    const QList<QByteArray> frames = FSplitter.Feed(Bytes);
    FTail = (FTail + Bytes).right(RestartNotice.size());
    // The notice ends what the head sent before it restarted, a frame it was sending included.
    // Inside a frame the same five bytes may be reply data (a file from the head store) that
    // goes on in the next segment: there they are the notice only when nothing follows them.
    const bool notice = FTail == RestartNotice;
    const bool restarted = notice && !FSplitter.InFrame();
    FNoticeTicks = notice && FSplitter.InFrame() ? 0 : -1;
    for (const QByteArray& body : frames) {
        if (!TakeReply(body)) {
            continue;
        }
        ClientSocketBusy = false;
        ++PacketsReceived;
        const bool nak = packet.AckNak == hdlc::NAK && Protocol() > 5;
        Events()->LinkUncheckedReply(packet.StrippedData, nak);
    }
    if (restarted) {
        HeadRestarted();
    }
}

void THeadLinkCycle::HeadRestarted() {
    ForgetLateReply();
    FSplitter.Reset();
    FTail.clear();
    FNoticeTicks = -1;
    Events()->LinkHeadReset();
}

void THeadLinkCycle::OnTcpTimer() {
    if (!Events()) {
        return;
    }
    if (FNoticeTicks >= 0 && ++FNoticeTicks >= 2) {
        // A whole tick without a byte after the notice: the head stopped in mid-frame.
        HeadRestarted();
    }
    TVexoCommand* top = Events()->LinkTopCommand();
    if (Events()->LinkInCommand() && ClientSocketBusy && NextTCPTimeout.hasExpired() && top) {
        ClientSocketBusy = false;
        Events()->LinkLog(QStringLiteral("TCP Timeout for command ") + top->FullCommand, 1);
        ReplyOverdue();
        Events()->LinkReplyTimeout();
    }
    if (CheckCOMClose) {
        CheckCOMClose = false;
        Events()->LinkSetInCommand(false);
        ReportCOMClose();
    }
}

void THeadLinkCycle::ReportCOMClose() {
    if (FSerial->IsOpen()) {
        Events()->LinkLog(QStringLiteral("ERROR unable to close serial port close!"), 1);
    } else {
        Events()->LinkLog(QStringLiteral("Serial port closed succesfully"), 0);
    }
}
