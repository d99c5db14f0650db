// What the engine needs from a link to the head, and what the link tells the engine. The
// head link cycle (HeadLinkCycle.h) implements it with one path over a framed link, the serial
// port or the TCP/IP adapter; tests implement it directly with a head that exchanges bare
// payloads. One request is outstanding at a time; every event arrives on the main thread.
#pragma once

#include <QByteArray>
#include <QString>

#include "link/FramedLink.h"  // TLinkTarget, transport::CrcPolicy

class TVexoCommand;

// The engine's side, as the link sees it. The engine implements it; a link calls it.
class TEngineLinkEvents {
public:
    virtual ~TEngineLinkEvents() = default;

    virtual TVexoCommand* LinkTopCommand() const = 0;
    // The head's protocol version (0 until the version reply).
    virtual int LinkProtocol() const = 0;
    // A request is on the wire.
    virtual bool LinkInCommand() const = 0;
    virtual void LinkSetInCommand(bool Value) = 0;
    virtual void LinkLog(const QString& Text, int Category) = 0;
    // Written only while the detailed log is on.
    virtual void LinkLogDetail(const QString& Text, int Category) = 0;

    // The reply to the request on the wire. Intact: its frame check held; Nak: a head of
    // protocol 6 and above refused the request. The line's policy says what they mean: under
    // Checked a frame not intact, or a refusal, fails the attempt; under Unchecked the frame
    // check is not used and a refusal fails the command at once.
    virtual void LinkReply(const QByteArray& Data, bool Intact, bool Nak, transport::CrcPolicy Policy) = 0;
    // No reply within the command's time-out (the link has logged why).
    virtual void LinkReplyTimeout() = 0;
    // The head announced a restart.
    virtual void LinkHeadReset() = 0;
    // The connection went down (dropped by the peer or closed by us).
    virtual void LinkLost() = 0;
    // The connection failed; the text is the system's error text.
    virtual void LinkError(const QString& Text) = 0;
};

class TEngineLink {
public:
    virtual ~TEngineLink() = default;

    void Attach(TEngineLinkEvents* Events) { FEvents = Events; }

    // Whether requests go out framed by the DLE codec (a test head may take bare payloads).
    virtual bool Framed() const = 0;
    // Opens the link to the target; the connect step with its log lines. True when it is up.
    virtual bool Connect(const TLinkTarget& Target) = 0;
    // Closes the link (the disconnect step with its log lines).
    virtual void Disconnect() = 0;
    // Gives up a connection that can no longer be trusted after a failure; a link that needs
    // no such step keeps it open.
    virtual void Abandon() = 0;
    virtual bool IsUp() const = 0;
    // Hands the request (the command's SendPacket) to the link, arming its time-out of
    // Command.Timeout seconds. Raises `Exception` when it cannot be handed over; the link
    // counts the attempt (Command.Attempt) as it sends.
    virtual void Send(TVexoCommand& Command) = 0;
    // Whether closing the serial port failed the last time (disconnect skips the emission
    // check then).
    virtual bool ClosingFailed() const { return false; }

protected:
    TEngineLinkEvents* Events() const { return FEvents; }

private:
    TEngineLinkEvents* FEvents = nullptr;
};
