// The DLE frame codec of the head link. Every packet exchanged with an instrument head over
// the serial line or the TCP adapter carries a CRC-16, has each DLE byte doubled and is
// enclosed in DLE STX ... DLE ETX. Also the record describing a received packet, an
// incremental splitter that cuts frame bodies out of a byte stream, and the opcode names.
//
// Wire layout of one frame (every multi-byte number high byte first unless noted):
//
//   DLE STX | stuffed( payload | CRC ) | DLE ETX
//
//   payload, engine to head:  channel, 0x00, opcode, parameter bytes
//   payload, head to engine:  [0xFF, control, echoed opcode, ACK/NAK]  data bytes
//                              (the bracketed header only from heads that send it)
//   CRC:                      CRC-16/MCRF4XX of the payload, low byte of the register first
//   stuffed():                every 0x10 byte followed by a second 0x10
#pragma once

#include <array>
#include <utility>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include "foundation/ControlChars.h"

inline constexpr char DLE = 0x10;

enum packet_wait { no_packet, packet_received, packet_timeout };

enum validate_result { validate_pass, validate_fail, untested, processing };

// The state of the reply being awaited; the engine keeps one and resets it before each request.
struct ProcessedPacket {
    packet_wait Waiting = no_packet;
    validate_result Valid = untested;
    quint16 CalcCRC = 0;      // CRC computed over the received payload
    quint16 RXCRC = 0;        // CRC carried in the frame
    QByteArray Data;          // frame body as received, still stuffed
    QByteArray StrippedData;  // unstuffed body without CRC and without the reply header
    quint8 com_sent = 0;      // opcode of the request that was sent
    quint8 Addr = 0;          // first byte of the body
    quint8 control = 0;       // header byte 1
    quint8 com_response = 0;  // header byte 2: the opcode the head echoes
    quint8 AckNak = 0;        // header byte 3; 0x15 is a NAK
    bool PassFlag = false;    // the engine's final verdict on the reply
};

namespace hdlc {

// First byte of a reply that carries the four-byte header.
inline constexpr quint8 ReplyHeaderMark = 0xFF;
// First byte of a head message that is not the awaited reply.
inline constexpr quint8 NotAReplyMark = 0xFE;
inline constexpr quint8 NAK = 0x15;
inline constexpr quint16 CrcInitial = 0xFFFF;

// One byte into the running CRC value (byte-swapped register, see hdlc.cpp).
quint16 CrcUpdate(quint16 crc, quint8 b);
// The running value over all bytes, starting from CrcInitial.
quint16 Crc(QByteArrayView bytes);
// The bytes followed by the running value's high byte, then its low byte.
QByteArray AppendCrc(QByteArrayView bytes);
// Every 0x10 doubled.
QByteArray Stuff(QByteArrayView bytes);
// Every pair 0x10 0x10 reduced to one 0x10; a lone 0x10 is kept.
QByteArray Unstuff(QByteArrayView bytes);
// DLE STX, stuffed (payload + CRC), DLE ETX.
QByteArray EncodeFrame(QByteArrayView payload);
// Fills the record from its `Data` (a frame body without DLE STX / DLE ETX). Sets StrippedData,
// RXCRC, CalcCRC, Addr, the header fields when present, Valid and Waiting; leaves the rest.
// A body with fewer than two bytes after unstuffing carries no CRC: it decodes as
// validate_fail with empty StrippedData.
void DecodeFrame(ProcessedPacket& packet);

// The head opcode names for the engine log and queue display, indexed by opcode; empty for
// opcodes without a name.
const std::array<QString, 256>& OpcodeNames();
inline const QString& OpcodeName(quint8 opcode) {
    return OpcodeNames()[opcode];
}

// Cuts frame bodies out of a byte stream that arrives in arbitrary pieces; the one place that
// knows where a frame starts and ends.
// - Between frames any DLE STX starts a frame, whatever came before it, so noise never hides
//   the frame that follows it. Other bytes are skipped.
// - Inside a frame every data DLE is doubled, so a DLE that belongs to a delimiter is the last
//   of an odd-length run of DLEs: DLE DLE ETX is data 0x10 followed by data 0x03, while
//   DLE DLE DLE ETX is data 0x10 and then the end. A plain search for DLE ETX would end such a
//   frame in the middle of its data. Only an unpaired DLE ETX ends the frame.
// - An unpaired DLE STX inside a frame means the frame being received was cut off (the peer
//   restarted, bytes were lost): it is dropped and a new frame starts there.
// - A body longer than the limit is dropped and its storage released, so garbage that happens
//   to start with DLE STX cannot grow memory.
// Bodies come out still stuffed, ready for ProcessedPacket::Data.
class FrameSplitter {
public:
    static constexpr qsizetype DefaultMaxBody = 64 * 1024;

    // What one byte did to the frame being received.
    enum class Step {
        None,        // nothing to report
        Started,     // a frame starts
        Restarted,   // the partial frame is dropped and a new one starts
        Completed,   // a frame ends; its body waits in TakeBody
        Overflowed,  // the partial frame grew past the limit and is dropped
    };

    explicit FrameSplitter(qsizetype maxBody = DefaultMaxBody);

    // Consumes the bytes; returns the bodies of the frames they complete, in order.
    QList<QByteArray> Feed(QByteArrayView bytes);
    // Consumes one byte, for callers that act on frame starts and drops as they happen.
    Step FeedByte(char b);
    // The body of the frame the last byte completed, leaving none behind.
    QByteArray TakeBody() { return std::exchange(FCompleted, QByteArray()); }
    // Forgets any partial frame (a new connection, or a peer known to have given up on it).
    void Reset();

    bool InFrame() const { return FState == State::InBody || FState == State::InBodyAfterDle; }
    qsizetype BufferedBytes() const { return FBody.size(); }
    // Partial frames given up: grown past the limit, or started over by a new DLE STX.
    quint64 DroppedFrames() const { return FDropped; }

private:
    enum class State { Hunting, HuntingAfterDle, InBody, InBodyAfterDle };

    void Drop();

    qsizetype FMaxBody;
    State FState = State::Hunting;
    QByteArray FBody;
    QByteArray FCompleted;
    quint64 FDropped = 0;
};

}  // namespace hdlc
