// The DLE frame codec against literal byte vectors: CRC, stuffing, frame encode and decode.
#include "link/hdlc.h"

#include <type_traits>

#include <QByteArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "tests/support/Bytes.h"

using testsupport::Bytes;
using testsupport::Hex;

namespace {

// The textbook reflected CRC-16/MCRF4XX register, computed independently of the codec.
quint16 ReferenceRegister(const QByteArray& bytes) {
    // Reflected polynomial 0x8408, initial value 0xFFFF and no final XOR, one bit per step, least
    // significant bit first.
    quint16 r = 0xFFFF;
    for (const char c : bytes) {
        r ^= static_cast<quint8>(c);
        for (int i = 0; i < 8; ++i) {
            r = (r & 1) ? static_cast<quint16>((r >> 1) ^ 0x8408) : static_cast<quint16>(r >> 1);
        }
    }
    return r;
}

QByteArray RandomBytes(QRandomGenerator& rng, int maxLength) {
    // The length runs from 0 to maxLength inclusive, since bounded(n) returns values in [0, n).
    QByteArray out(rng.bounded(maxLength + 1), '\0');
    for (char& c : out) {
        // Bias towards the bytes that matter to the framing.
        static const char special[] = {DLE, STX, ETX, char(0xFF), char(0xFE)};
        // About one byte in three comes from the special set; the others are uniform over 0..255.
        c = rng.bounded(3) == 0 ? special[rng.bounded(5)] : static_cast<char>(rng.bounded(256));
    }
    return out;
}

}  // namespace

TEST(Hdlc, WireConstantsArePinned) {
    EXPECT_EQ(DLE, 0x10);
    EXPECT_EQ(STX, 0x02);
    EXPECT_EQ(ETX, 0x03);
    EXPECT_EQ(hdlc::NAK, 0x15);
    EXPECT_EQ(hdlc::ReplyHeaderMark, 0xFF);
    EXPECT_EQ(hdlc::NotAReplyMark, 0xFE);
    EXPECT_EQ(hdlc::CrcInitial, 0xFFFF);

    EXPECT_EQ(int(no_packet), 0);
    EXPECT_EQ(int(packet_received), 1);
    EXPECT_EQ(int(packet_timeout), 2);
    EXPECT_EQ(int(validate_pass), 0);
    EXPECT_EQ(int(validate_fail), 1);
    EXPECT_EQ(int(untested), 2);
    EXPECT_EQ(int(processing), 3);

    // The record's fields in their documented order and types.
    ProcessedPacket packet;
    // The binding only compiles if ProcessedPacket has exactly these twelve public fields in this
    // order, so adding, removing or reordering a field breaks this test at compile time.
    auto& [Waiting, Valid, CalcCRC, RXCRC, Data, StrippedData, com_sent, Addr, control, com_response, AckNak,
           PassFlag] = packet;
    static_assert(std::is_same_v<decltype(Waiting), packet_wait>);
    static_assert(std::is_same_v<decltype(Valid), validate_result>);
    static_assert(std::is_same_v<decltype(CalcCRC), quint16>);
    static_assert(std::is_same_v<decltype(RXCRC), quint16>);
    static_assert(std::is_same_v<decltype(Data), QByteArray>);
    static_assert(std::is_same_v<decltype(StrippedData), QByteArray>);
    static_assert(std::is_same_v<decltype(com_sent), quint8>);
    static_assert(std::is_same_v<decltype(Addr), quint8>);
    static_assert(std::is_same_v<decltype(control), quint8>);
    static_assert(std::is_same_v<decltype(com_response), quint8>);
    static_assert(std::is_same_v<decltype(AckNak), quint8>);
    static_assert(std::is_same_v<decltype(PassFlag), bool>);
    // A default-constructed record waits for nothing, is untested and has PassFlag false.
    EXPECT_EQ(Waiting, no_packet);
    EXPECT_EQ(Valid, untested);
    EXPECT_FALSE(PassFlag);
}

TEST(Hdlc, CrcOfTheCheckStringIsTheByteSwappedRegister) {
    // The reference register for the check string is 0x6F91; Crc returns it with its bytes
    // exchanged, 0x916F. An empty input leaves 0xFFFF either way.
    EXPECT_EQ(hdlc::Crc("123456789"), 0x916F);
    EXPECT_EQ(ReferenceRegister("123456789"), 0x6F91);
    EXPECT_EQ(hdlc::Crc(""), 0xFFFF);
}

TEST(Hdlc, RunningCrcIsAlwaysTheStandardRegisterWithItsBytesExchanged) {
    // The fixed seed makes any failing input reproducible; Hex prints it.
    QRandomGenerator rng(20240611);
    for (int i = 0; i < 500; ++i) {
        const QByteArray bytes = RandomBytes(rng, 40);
        const quint16 reg = ReferenceRegister(bytes);
        ASSERT_EQ(hdlc::Crc(bytes), quint16((reg << 8) | (reg >> 8))) << Hex(bytes);
    }
}

TEST(Hdlc, AppendCrcPutsTheRegistersLowByteFirst) {
    // AppendCrc appends Crc's high byte first, which is the register's low byte. Crc of 01 00 77
    // is 0xD764, so D7 then 64 follow.
    EXPECT_EQ(hdlc::AppendCrc(Bytes({0x01, 0x00, 0x77})), Bytes({0x01, 0x00, 0x77, 0xD7, 0x64}));
    EXPECT_EQ(hdlc::AppendCrc("123456789"), QByteArray("123456789\x91\x6F"));
    EXPECT_EQ(hdlc::AppendCrc(""), Bytes({0xFF, 0xFF}));
}

// An encoded frame is DLE STX, then the stuffed payload with its appended CRC, then DLE ETX. Only
// DLE is doubled: 01 00 10 03 becomes 01 00 10 10 03, and a CRC of 10 1F goes out as 10 10 1F.
TEST(Hdlc, EncodeFrame) {
    struct Case {
        const char* name;
        QByteArray payload;
        QByteArray frame;
    };
    const Case cases[] = {
        {"ping on channel 1", Bytes({0x01, 0x00, 0x77}),
         Bytes({0x10, 0x02, 0x01, 0x00, 0x77, 0xD7, 0x64, 0x10, 0x03})},
        {"DLE ETX in the payload is stuffed", Bytes({0x01, 0x00, 0x10, 0x03}),
         Bytes({0x10, 0x02, 0x01, 0x00, 0x10, 0x10, 0x03, 0x90, 0xB8, 0x10, 0x03})},
        {"CRC high byte is DLE", Bytes({0x01, 0x00, 0x8F}),
         Bytes({0x10, 0x02, 0x01, 0x00, 0x8F, 0x10, 0x10, 0x1F, 0x10, 0x03})},
        {"CRC low byte is DLE, right before DLE ETX", Bytes({0x01, 0x00, 0x70}),
         Bytes({0x10, 0x02, 0x01, 0x00, 0x70, 0x68, 0x10, 0x10, 0x10, 0x03})},
        {"run of DLEs", Bytes({0x10, 0x10, 0x10}),
         Bytes({0x10, 0x02, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0xB6, 0x39, 0x10, 0x03})},
        {"empty payload", QByteArray(), Bytes({0x10, 0x02, 0xFF, 0xFF, 0x10, 0x03})},
    };
    for (const Case& c : cases) {
        // Comparing Hex strings makes a failure print both frames as readable bytes.
        EXPECT_EQ(Hex(hdlc::EncodeFrame(c.payload)), Hex(c.frame)) << c.name;
    }
}

// A run of n DLEs comes back as ceil(n / 2): 1 gives 1, 2 gives 1, 3 gives 2, 4 gives 2 and 5
// gives 3. A lone DLE survives, as does one left over before ETX.
TEST(Hdlc, UnstuffKeepsTheOddDlesOfEachRun) {
    struct Case {
        QByteArray in;
        QByteArray out;
    };
    const Case cases[] = {
        {Bytes({0x10}), Bytes({0x10})},
        {Bytes({0x10, 0x10}), Bytes({0x10})},
        {Bytes({0x10, 0x10, 0x10}), Bytes({0x10, 0x10})},
        {Bytes({0x10, 0x10, 0x10, 0x10}), Bytes({0x10, 0x10})},
        {Bytes({0x10, 0x10, 0x10, 0x10, 0x10}), Bytes({0x10, 0x10, 0x10})},
        {Bytes({0x01, 0x10, 0x10, 0x03, 0x10, 0x10, 0x10, 0x02}),
         Bytes({0x01, 0x10, 0x03, 0x10, 0x10, 0x02})},
        {Bytes({0x10, 0x03, 0x10, 0x10}), Bytes({0x10, 0x03, 0x10})},
        {QByteArray(), QByteArray()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(hdlc::Unstuff(c.in)), Hex(c.out)) << Hex(c.in);
    }
}

TEST(Hdlc, StuffDoublesEveryDleAndUnstuffUndoesIt) {
    // Stuff doubles every DLE whatever follows it, including the 10 03 pair.
    EXPECT_EQ(hdlc::Stuff(Bytes({0x01, 0x10, 0x03, 0x10, 0x10})),
              Bytes({0x01, 0x10, 0x10, 0x03, 0x10, 0x10, 0x10, 0x10}));
    QRandomGenerator rng(7);
    for (int i = 0; i < 500; ++i) {
        // Stuffed output has only even DLE runs, so Unstuff's rounding never applies and the round
        // trip is exact.
        const QByteArray bytes = RandomBytes(rng, 30);
        ASSERT_EQ(hdlc::Unstuff(hdlc::Stuff(bytes)), bytes) << Hex(bytes);
    }
}

namespace {

// Values the decoder must not touch when the body does not say otherwise.
ProcessedPacket PreparedPacket(const QByteArray& body) {
    // Each field gets a distinct marker, so the DecodeFrame cases can see which fields the decoder
    // wrote and which it left alone.
    ProcessedPacket p;
    p.Waiting = no_packet;
    p.Valid = untested;
    p.CalcCRC = 0xAAAA;
    p.RXCRC = 0xBBBB;
    p.com_sent = 0x77;
    p.Addr = 0xA1;
    p.control = 0xA2;
    p.com_response = 0xA3;
    p.AckNak = 0xA4;
    p.PassFlag = true;
    p.Data = body;
    return p;
}

}  // namespace

// As pinned by the cases below: the body is unstuffed and its last two bytes are RXCRC, high byte
// first. CalcCRC covers the rest and Addr is its first byte. A leading 0xFF with at least four
// bytes before the CRC fills control, com_response and AckNak, and StrippedData is what follows. A
// body with fewer than two bytes once unstuffed fails and leaves both CRC fields alone.
TEST(Hdlc, DecodeFrame) {
    struct Case {
        const char* name;
        QByteArray body;  // between DLE STX and DLE ETX, still stuffed
        validate_result valid;
        QByteArray stripped;
        packet_wait waiting;
        quint16 rxCrc, calcCrc;
        quint8 addr, control, comResponse, ackNak;
    };
    // 0xAAAA, 0xBBBB and 0xA1..0xA4 are the values the record held before decoding.
    const Case cases[] = {
        {"ping reply without header", Bytes({0x01, 0x00, 0x77, 0xD7, 0x64}), validate_pass,
         Bytes({0x01, 0x00, 0x77}), packet_received, 0xD764, 0xD764, 0x01, 0xA2, 0xA3, 0xA4},
        {"stuffed DLE ETX comes back as data", Bytes({0x01, 0x00, 0x10, 0x10, 0x03, 0x90, 0xB8}),
         validate_pass, Bytes({0x01, 0x00, 0x10, 0x03}), packet_received, 0x90B8, 0x90B8, 0x01, 0xA2, 0xA3,
         0xA4},
        {"stuffed CRC byte", Bytes({0x01, 0x00, 0x70, 0x68, 0x10, 0x10}), validate_pass,
         Bytes({0x01, 0x00, 0x70}), packet_received, 0x6810, 0x6810, 0x01, 0xA2, 0xA3, 0xA4},
        {"header is split off", Bytes({0xFF, 0x00, 0x77, 0x06, 0x2A, 0x87, 0x13}), validate_pass,
         Bytes({0x2A}), packet_received, 0x8713, 0x8713, 0xFF, 0x00, 0x77, 0x06},
        {"NAK header without data", Bytes({0xFF, 0x00, 0x77, 0x15, 0x13, 0x3C}), validate_pass, QByteArray(),
         packet_received, 0x133C, 0x133C, 0xFF, 0x00, 0x77, 0x15},
        {"bad CRC keeps the data", Bytes({0x01, 0x00, 0x77, 0xD7, 0x65}), validate_fail,
         Bytes({0x01, 0x00, 0x77}), packet_received, 0xD765, 0xD764, 0x01, 0xA2, 0xA3, 0xA4},
        {"bad CRC with header", Bytes({0xFF, 0x00, 0x77, 0x06, 0x2A, 0x87, 0x14}), validate_fail,
         Bytes({0x2A}), packet_received, 0x8714, 0x8713, 0xFF, 0x00, 0x77, 0x06},
        {"0xFE body leaves the wait alone", Bytes({0xFE, 0x01, 0x02, 0xD6, 0x9F}), validate_pass,
         Bytes({0xFE, 0x01, 0x02}), no_packet, 0xD69F, 0xD69F, 0xFE, 0xA2, 0xA3, 0xA4},
        {"0xFF with a header too short to read", Bytes({0xFF, 0x00, 0x77, 0xF8, 0xF8}), validate_pass,
         QByteArray(), packet_received, 0xF8F8, 0xF8F8, 0xFF, 0xA2, 0xA3, 0xA4},
        {"only a CRC", Bytes({0xFF, 0xFF}), validate_pass, QByteArray(), packet_received, 0xFFFF, 0xFFFF,
         0xA1, 0xA2, 0xA3, 0xA4},
        {"empty body", QByteArray(), validate_fail, QByteArray(), packet_received, 0xBBBB, 0xAAAA, 0xA1, 0xA2,
         0xA3, 0xA4},
        {"one byte", Bytes({0x01}), validate_fail, QByteArray(), packet_received, 0xBBBB, 0xAAAA, 0xA1, 0xA2,
         0xA3, 0xA4},
        {"stuffed DLE is one byte", Bytes({0x10, 0x10}), validate_fail, QByteArray(), packet_received, 0xBBBB,
         0xAAAA, 0xA1, 0xA2, 0xA3, 0xA4},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags every failure in this iteration with the case name.
        SCOPED_TRACE(c.name);
        ProcessedPacket p = PreparedPacket(c.body);
        hdlc::DecodeFrame(p);
        EXPECT_EQ(p.Valid, c.valid);
        EXPECT_EQ(Hex(p.StrippedData), Hex(c.stripped));
        EXPECT_EQ(p.Waiting, c.waiting);
        EXPECT_EQ(p.RXCRC, c.rxCrc);
        EXPECT_EQ(p.CalcCRC, c.calcCrc);
        EXPECT_EQ(p.Addr, c.addr);
        EXPECT_EQ(p.control, c.control);
        EXPECT_EQ(p.com_response, c.comResponse);
        EXPECT_EQ(p.AckNak, c.ackNak);
        // Data keeps the stuffed body as received, and com_sent and PassFlag are never written by
        // the decoder.
        EXPECT_EQ(p.Data, c.body);
        EXPECT_EQ(p.com_sent, 0x77);
        EXPECT_TRUE(p.PassFlag);
    }
}

TEST(Hdlc, EveryEncodedPayloadDecodesBackIntact) {
    QRandomGenerator rng(42);
    for (int i = 0; i < 1000; ++i) {
        QByteArray payload = RandomBytes(rng, 40);
        // Empty payloads and payloads starting with 0xFE or 0xFF would take the header or wait
        // paths, so a 0x01 is prepended to keep every round trip on the plain path.
        if (payload.isEmpty() || quint8(payload[0]) >= 0xFE) {
            payload.prepend('\x01');  // header and 0xFE bodies are covered above
        }
        const QByteArray frame = hdlc::EncodeFrame(payload);
        ASSERT_TRUE(frame.startsWith(QByteArray("\x10\x02")));
        ASSERT_TRUE(frame.endsWith(QByteArray("\x10\x03")));
        ProcessedPacket p;
        // Cuts the body out the same way the splitter hands it over: the frame without its first
        // and last two bytes.
        p.Data = frame.mid(2, frame.size() - 4);
        hdlc::DecodeFrame(p);
        ASSERT_EQ(p.Valid, validate_pass) << Hex(payload);
        ASSERT_EQ(p.StrippedData, payload);
        ASSERT_EQ(p.Waiting, packet_received);
    }
}

TEST(Hdlc, OpcodeNameTable) {
    struct Case {
        quint8 code;
        const char* name;
    };
    const Case cases[] = {
        {0x00, "ReadVersion"},
        {0x01, "ReadADC"},
        {0x09, "ReadFilMonitor"},
        {0x10, "SetEmission"},
        {0x23, ""},
        {0x25, "SetTGD"},
        {0x4A, "ReadADS1210NoAVG"},
        {0x51, "RF_Settling"},
        {0x65, ""},
        {0x66, "SetOutput"},
        {0x77, "Ping"},
        {0x80, "RunAnalogueScan"},
        {0xA4, "SetSerialBusSpeed"},
        {0xB3, "WriteMemBlock"},
        {0xC1, "GetADCInput"},
        {0xFE, ""},
        {0xFF, "Reset"},
    };
    for (const Case& c : cases) {
        // Codes with no name, such as 0x23, 0x65 and 0xFE, give an empty string instead of a
        // placeholder.
        EXPECT_EQ(hdlc::OpcodeName(c.code), QString::fromLatin1(c.name)) << int(c.code);
    }
    int named = 0;
    // Counts the non-empty entries of the whole table, so an added or removed name changes the
    // total.
    for (const QString& name : hdlc::OpcodeNames()) {
        named += name.isEmpty() ? 0 : 1;
    }
    EXPECT_EQ(named, 57);  // the opcode table has 19 rows of three
}
