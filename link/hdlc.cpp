#include "link/hdlc.h"

#include <utility>

namespace hdlc {

namespace {

quint16 SwapBytes(quint16 v) {
    return static_cast<quint16>((v << 8) | (v >> 8));
}

// Head opcodes that have a name; every other opcode's name is empty.
struct OpcodeEntry {
    quint8 Code;
    const char* Name;
};

constexpr OpcodeEntry OpcodeTable[] = {
    {0x00, "ReadVersion"},      {0x01, "ReadADC"},          {0x02, "WriteRegister"},
    {0x03, "ReadRegister"},     {0x04, "SetBandwidth"},     {0x05, "SetGain"},
    {0x06, "ReadEmission"},     {0x07, "SetADCInput"},      {0x08, "Write3Registers"},
    {0x09, "ReadFilMonitor"},   {0x10, "SetEmission"},      {0x11, "ReadFilament"},
    {0x17, "FilamentTest"},     {0x19, "ReadInterlock"},    {0x21, "SetHT"},
    {0x22, "SetDegas"},         {0x24, "Read3Registers"},   {0x25, "SetTGD"},
    {0x40, "SetDac"},           {0x41, "SetRFFreq"},        {0x42, "SetRFGain"},
    {0x43, "SetAllDacs"},       {0x44, "SetMass"},          {0x45, "SetMassFactors"},
    {0x46, "SetDCFactors"},     {0x47, "SetAVG"},           {0x48, "SetMassRead"},
    {0x49, "SetMassReadNoAVG"}, {0x4A, "ReadADS1210NoAVG"}, {0x4B, "ReadSetDacs"},
    {0x50, "Set12BitDAC"},      {0x51, "RF_Settling"},      {0x54, "SetRFTemp"},
    {0x60, "ReadID"},           {0x61, "ReadTemp"},         {0x62, "SetStreams"},
    {0x63, "SetPumps"},         {0x64, "SetVacuumPump"},    {0x66, "SetOutput"},
    {0x67, "SetStreamsPumps"},  {0x68, "ReadStreamsPumps"}, {0x70, "ReadRFID"},
    {0x71, "ReadRFTemp"},       {0x72, "ReadRFSoftVer"},    {0x77, "Ping"},
    {0x80, "RunAnalogueScan"},  {0xA0, "ReadDate"},         {0xA1, "SetDate"},
    {0xA2, "ReadTime"},         {0xA3, "SetTime"},          {0xA4, "SetSerialBusSpeed"},
    {0xB0, "ReadMem"},          {0xB1, "WriteMem"},         {0xB2, "ReadMemBlock"},
    {0xB3, "WriteMemBlock"},    {0xC1, "GetADCInput"},      {0xFF, "Reset"},
};

}  // namespace

// CRC-16/MCRF4XX: polynomial 0x1021 processed bit-reversed (0x8408), initial value 0xFFFF,
// input and output reflected, no final XOR. The head keeps the register with its two bytes
// exchanged, and so do we: the reflected CRC goes on the wire low register byte first, which
// is then simply the running value's high byte first, and the two CRC bytes at the end of a
// received body, read high byte first, compare directly with the running value.
quint16 CrcUpdate(quint16 crc, quint8 b) {
    quint8 c = b ^ static_cast<quint8>(crc >> 8);
    quint16 h = 0;
    for (int step = 0; step < 8; ++step) {
        if (step > 0) {
            c >>= 1;
        }
        if ((h ^ c) & 1) {
            h = static_cast<quint16>((h >> 1) ^ 0x8408);
        } else {
            h >>= 1;
        }
    }
    h ^= static_cast<quint16>(crc & 0xFF);
    return SwapBytes(h);
}

quint16 Crc(QByteArrayView bytes) {
    quint16 crc = CrcInitial;
    for (const char b : bytes) {
        crc = CrcUpdate(crc, static_cast<quint8>(b));
    }
    return crc;
}

QByteArray AppendCrc(QByteArrayView bytes) {
    const quint16 crc = Crc(bytes);
    QByteArray out;
    out.reserve(bytes.size() + 2);
    out.append(bytes);
    out.append(static_cast<char>(crc >> 8));
    out.append(static_cast<char>(crc & 0xFF));
    return out;
}

QByteArray Stuff(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8 + 2);
    for (const char b : bytes) {
        out.append(b);
        if (b == DLE) {
            out.append(DLE);
        }
    }
    return out;
}

QByteArray Unstuff(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    int run = 0;  // position of this byte in the current run of DLE bytes, 0 outside one
    for (const char b : bytes) {
        run = b == DLE ? run + 1 : 0;
        // Of a run of DLEs the 1st, 3rd, 5th ... are data; each even one is its stuffing.
        if (run % 2 == 0 && run != 0) {
            continue;
        }
        out.append(b);
    }
    return out;
}

QByteArray EncodeFrame(QByteArrayView payload) {
    const QByteArray stuffed = Stuff(AppendCrc(payload));
    QByteArray frame;
    frame.reserve(stuffed.size() + 4);
    frame.append(DLE).append(STX).append(stuffed).append(DLE).append(ETX);
    return frame;
}

void DecodeFrame(ProcessedPacket& packet) {
    packet.StrippedData = Unstuff(packet.Data);
    QByteArray& data = packet.StrippedData;

    if (data.size() < 2) {
        // No room for a CRC: a damaged frame. It still ends the wait so that the attempt
        // fails now instead of at the time-out.
        data.clear();
        packet.Valid = validate_fail;
        packet.Waiting = packet_received;
        return;
    }

    const auto crcHigh = static_cast<quint8>(data.at(data.size() - 2));
    const auto crcLow = static_cast<quint8>(data.at(data.size() - 1));
    packet.RXCRC = static_cast<quint16>(crcHigh << 8 | crcLow);
    data.chop(2);
    packet.CalcCRC = Crc(data);
    packet.Valid = packet.CalcCRC == packet.RXCRC ? validate_pass : validate_fail;

    if (data.isEmpty()) {
        // Only a CRC: there is no first byte to classify the body by.
        packet.Waiting = packet_received;
        return;
    }

    const auto first = static_cast<quint8>(data.at(0));
    packet.Addr = first;
    if (first == ReplyHeaderMark) {
        if (data.size() > 3) {
            packet.control = static_cast<quint8>(data.at(1));
            packet.com_response = static_cast<quint8>(data.at(2));
            packet.AckNak = static_cast<quint8>(data.at(3));
        }
        data.remove(0, 4);
    }
    // The head sends bodies starting with 0xFE on its own; they are not the awaited reply.
    if (first != NotAReplyMark) {
        packet.Waiting = packet_received;
    }
}

const std::array<QString, 256>& OpcodeNames() {
    static const std::array<QString, 256> names = [] {
        std::array<QString, 256> table;
        for (const OpcodeEntry& entry : OpcodeTable) {
            table[entry.Code] = QString::fromLatin1(entry.Name);
        }
        return table;
    }();
    return names;
}

FrameSplitter::FrameSplitter(qsizetype maxBody)
    : FMaxBody(maxBody) {}

void FrameSplitter::Reset() {
    FState = State::Hunting;
    FBody.clear();
    FCompleted.clear();
}

void FrameSplitter::Drop() {
    ++FDropped;
    FBody.clear();
}

QList<QByteArray> FrameSplitter::Feed(QByteArrayView bytes) {
    QList<QByteArray> frames;
    for (const char b : bytes) {
        if (FeedByte(b) == Step::Completed) {
            frames.append(TakeBody());
        }
    }
    return frames;
}

FrameSplitter::Step FrameSplitter::FeedByte(char b) {
    switch (FState) {
    case State::Hunting:
        if (b == DLE) {
            FState = State::HuntingAfterDle;
        }
        return Step::None;
    case State::HuntingAfterDle:
        if (b == STX) {
            FState = State::InBody;
            return Step::Started;
        }
        if (b != DLE) {
            FState = State::Hunting;
        }
        return Step::None;
    case State::InBody:
        if (b == DLE) {
            FState = State::InBodyAfterDle;
            return Step::None;
        }
        FBody.append(b);
        break;
    case State::InBodyAfterDle:
        if (b == ETX) {
            FCompleted = std::exchange(FBody, QByteArray());
            FState = State::Hunting;
            return Step::Completed;
        }
        if (b == STX) {
            Drop();
            FState = State::InBody;
            return Step::Restarted;
        }
        // DLE DLE is a stuffed data byte. A lone DLE before any other byte breaks the
        // stuffing rule; it stays in the body, where the CRC check rejects the frame.
        FBody.append(DLE).append(b);
        FState = State::InBody;
        break;
    }
    if (FBody.size() > FMaxBody) {
        Drop();
        FState = State::Hunting;
        return Step::Overflowed;
    }
    return Step::None;
}

}  // namespace hdlc
