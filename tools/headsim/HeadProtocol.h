// The head's side of the request/reply protocol: the opcodes the simulated head answers and
// how a reply payload is laid out. Written from the head's point of view, on purpose apart
// from the engine's command tables, so that tests check one against the other.
//
// Request payload (engine to head), inside a DLE frame:
//
//   channel | 0x00 | opcode | parameter bytes (numbers high byte first)
//
// Reply payload (head to engine), inside a DLE frame:
//
//   protocol 6 and above:  0xFF | control 0x00 | echoed opcode | 0x06 ACK or 0x15 NAK | data
//   protocol 5 and below:  data (a bare 0x06 when a reply has no data); a refusal still
//                          carries the four-byte header with 0x15, which every engine strips
//
// The restart notice is the five raw bytes "RESET", outside any frame.
#pragma once

#include <utility>

#include <QByteArray>
#include <QByteArrayView>

namespace headsim {

// The opcode numbers repeat the engine's own table on purpose: the head is an independent
// peer, and a number changed on one side only must show up as a failing test, not be hidden
// by both sides reading one shared table.
enum HeadOpcode : quint8 {
    opReadVersion = 0x00,
    opReadADC = 0x01,
    opWriteRegister = 0x02,
    opReadRegister = 0x03,
    opSetBandwidth = 0x04,
    opSetGain = 0x05,
    opReadEmission = 0x06,
    opSetADCInput = 0x07,
    opWrite3Registers = 0x08,
    opReadFilMonitor = 0x09,
    opSetEmission = 0x10,
    opReadFilament = 0x11,
    opFilamentTest = 0x17,
    opReadInterlock = 0x19,
    opSetHT = 0x21,
    opSetDegas = 0x22,
    opReadDegas = 0x23,
    opRead3Registers = 0x24,
    opSetTGD = 0x25,
    opSetDac = 0x40,
    opSetRFFreq = 0x41,
    opSetRFGain = 0x42,
    opSetAllDacs = 0x43,
    opSetMass = 0x44,
    opSetMassFactors = 0x45,
    opSetDCFactors = 0x46,
    opSetAVG = 0x47,
    opSetMassRead = 0x48,
    opSetMassReadNoAVG = 0x49,
    opReadADS1210NoAVG = 0x4A,
    opReadSetDacs = 0x4B,
    opSet12BitDAC = 0x50,
    opRF_Settling = 0x51,
    opSetRFTemp = 0x54,
    opReadID = 0x60,
    opReadTemp = 0x61,
    opSetStreams = 0x62,
    opSetPumps = 0x63,
    opSetVacuumPump = 0x64,
    opSetOutput = 0x66,
    opSetStreamsPumps = 0x67,
    opReadStreamsPumps = 0x68,
    opReadRFID = 0x70,
    opReadRFTemp = 0x71,
    opReadRFSoftVer = 0x72,
    opPing = 0x77,
    opRunAnalogueScan = 0x80,
    opReadDate = 0xA0,
    opSetDate = 0xA1,
    opReadTime = 0xA2,
    opSetTime = 0xA3,
    opSetSerialBusSpeed = 0xA4,
    opReadMem = 0xB0,
    opWriteMem = 0xB1,
    opReadMemBlock = 0xB2,
    opWriteMemBlock = 0xB3,
    opGetADCInput = 0xC1,
    opReset = 0xFF,
};

inline constexpr quint8 ReplyHeaderMark = 0xFF;
inline constexpr quint8 ReplyControl = 0x00;
inline constexpr quint8 ACK = 0x06;
inline constexpr quint8 NAK = 0x15;
// From this protocol version on every reply starts with the four-byte header.
inline constexpr int FirstProtocolWithHeader = 6;
inline constexpr char RestartNotice[] = "RESET";

// What the head does with one request.
struct HeadReply {
    enum Kind { Ack, Nak };
    Kind kind = Ack;
    QByteArray data;
    // The head restarts once the reply is on the wire (the Reset opcode).
    bool restartAfter = false;

    static HeadReply Data(QByteArray bytes) { return {Ack, std::move(bytes), false}; }
    static HeadReply Refused() { return {Nak, {}, false}; }
};

// The reply payload (before framing) for a head speaking the given protocol version.
QByteArray ReplyPayload(int protocol, quint8 opcode, const HeadReply& reply);

// The head's name for an opcode it understands, else nullptr.
const char* HeadOpcodeName(quint8 opcode);

}  // namespace headsim
