// The simulated head's answers, checked byte for byte against the reply layouts the engine
// decodes, and its spectrum against what a residual gas analyser shows.
#include "tools/headsim/HeadModel.h"

#include <functional>
#include <numeric>

#include <QDateTime>

#include <gtest/gtest.h>

#include "link/hdlc.h"
#include "tools/headsim/HeadSpectrum.h"

using namespace headsim;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaces that group fields in
// strings such as "123400 241231 03" do not reach the head.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Packs the low 16 bits of value high byte first; 2800 (0x0AF0) becomes 0A F0.
QByteArray Word(int value) {
    return QByteArray().append(static_cast<char>(value >> 8)).append(static_cast<char>(value & 0xFF));
}

// Builds the 8-byte parameter block for opSetAllDacs and opReadSetDacs: four big-endian words in
// the order DC A, DC B, intercept, RF.
QByteArray Dacs(int dcA, int dcB, int intercept, int rf) {
    return Word(dcA) + Word(dcB) + Word(intercept) + Word(rf);
}

// Joins a 3-byte ADC reply, most significant byte first, into a 24-bit code; a reply of another
// size is recorded as a test failure rather than ending the test.
quint32 Code(const QByteArray& reading) {
    EXPECT_EQ(reading.size(), 3);
    return (static_cast<quint32>(static_cast<quint8>(reading[0])) << 16) |
           (static_cast<quint32>(static_cast<quint8>(reading[1])) << 8) | static_cast<quint8>(reading[2]);
}

// What the engine makes of a raw reading without the multiplier: it inverts the code, so
// ion current reads upwards from mid-scale.
double FaradayValue(quint32 code) {
    // The code and its inverse span the same range: code 0 reads as full scale, and a full-scale
    // code reads as 0.
    return static_cast<double>(AdcFullScale) - code;
}

void SwitchEmissionOn(HeadModel& head) {
    // The first parameter byte selects the filament and the second switches emission on (01) or
    // off (00). The ASSERT only leaves this helper, so the calling test carries on after a
    // failure.
    ASSERT_EQ(head.Handle(opSetEmission, Hex("0101")).kind, HeadReply::Ack);
}

void TuneTo(HeadModel& head, double mass) {
    // The mass is rounded to the nearest RF count in the high range.
    const int rf = static_cast<int>(mass * HeadModel::RFPerAmuHigh + 0.5);
    // Both DC words are 35 % of the RF word, truncated by integer division, so rf 1000 gives 350
    // for each. The intercept sits at mid-scale, 32768.
    ASSERT_EQ(head.Handle(opSetAllDacs, Dacs(rf * 35 / 100, rf * 35 / 100, 32768, rf)).kind, HeadReply::Ack);
}

// Mean of several conversions at the tuned mass, as the engine's averaging would take them.
double MeanFaraday(HeadModel& head, int count = 20) {
    // Single conversions carry noise, so the comparisons in the spectrum tests use averages of
    // count readings; the default is 20.
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += FaradayValue(Code(head.Handle(opReadADC, {}).data));
    }
    return sum / count;
}

// One table row: a trace name, an optional setup run on a fresh head, the request, and the reply
// data expected. The refusal table reuses the type and leaves Expected empty.
struct LayoutCase {
    const char* Name;
    std::function<void(HeadModel&)> Setup;
    quint8 Opcode;
    QByteArray Params;
    QByteArray Expected;
};

}  // namespace

// Every case builds its own HeadModel, so a setup in one row cannot change the power-up values
// another row reads.
TEST(HeadModel, ReadRepliesFollowTheLayoutsTheEngineDecodes) {
    // The version rows pass an explicit length of 14 so that the terminating zero stays inside the
    // QByteArray. In the temperature rows, 08 02 is 0x0208 = 520 sixteenths, which is 32.5
    // degrees. For -25 degrees the magnitude 25 * 16 = 400 = 0x0190 is sent low byte first, giving
    // 90 01, and bit 7 of the high byte is then set, giving 90 81. Filament 2 answers 01 to the
    // filament test and filament 3 answers 00.
    const LayoutCase cases[] = {
        {"version text with protocol, zero-terminated",
         {},
         opReadVersion,
         {},
         QByteArray("VXH-SIM 2.4:8\0", 14)},
        {"version at protocol 5",
         [](HeadModel& h) { h.State().Protocol = 5; },
         opReadVersion,
         {},
         QByteArray("VXH-SIM 2.4:5\0", 14)},
        {"six identity bytes", {}, opReadID, {}, Hex("53494D303031")},
        {"short identity padded to six",
         [](HeadModel& h) { h.State().Id = Hex("0102"); },
         opReadID,
         {},
         Hex("010200000000")},
        {"temperature low byte first, 1/16 degree", {}, opReadTemp, {}, Hex("0802")},
        {"negative temperature sets bit 7 of the high byte",
         [](HeadModel& h) { h.State().TemperatureC = -25; },
         opReadTemp,
         {},
         Hex("9081")},
        {"interlock closed", {}, opReadInterlock, {}, Hex("01")},
        {"interlock open",
         [](HeadModel& h) { h.State().InterlockClosed = false; },
         opReadInterlock,
         {},
         Hex("00")},
        {"filament", {}, opReadFilament, {}, Hex("01")},
        {"streams in the high nibble, pumps in the low",
         [](HeadModel& h) { h.Handle(opSetStreamsPumps, Hex("2100")); },
         opReadStreamsPumps,
         {},
         Hex("21")},
        {"three registers from a base", [](HeadModel& h) { h.Handle(opWrite3Registers, Hex("40010203")); },
         opRead3Registers, Hex("40"), Hex("010203")},
        {"one register", [](HeadModel& h) { h.Handle(opWriteRegister, Hex("9955")); }, opReadRegister,
         Hex("99"), Hex("55")},
        {"TGD power-up value in registers 5..7", {}, opRead3Registers, Hex("05"), Hex("2C27D0")},
        {"TGD written by its opcode", [](HeadModel& h) { h.Handle(opSetTGD, Hex("0202 07D0")); },
         opRead3Registers, Hex("05"), Hex("2847D0")},
        {"ADC input", [](HeadModel& h) { h.Handle(opSetADCInput, Hex("05")); }, opGetADCInput, {}, Hex("05")},
        {"RF software version text", {}, opReadRFSoftVer, {}, QByteArray("130\0", 4)},
        {"RF identity", {}, opReadRFID, {}, Hex("52462D000107")},
        {"date in BCD after a full clock set",
         [](HeadModel& h) { h.Handle(opSetTime, Hex("123400 241231 03")); },
         opReadDate,
         {},
         Hex("241231")},
        {"date set on its own",
         [](HeadModel& h) { h.Handle(opSetDate, Hex("250704")); },
         opReadDate,
         {},
         Hex("250704")},
        {"degas state as text", [](HeadModel& h) { h.Handle(opSetDegas, Hex("01")); }, opReadDegas, {}, "1"},
        {"filament test of an existing filament", {}, opFilamentTest, Hex("02"), Hex("01")},
        {"filament test of a missing filament", {}, opFilamentTest, Hex("03"), Hex("00")},
        {"ping has no data", {}, opPing, {}, {}},
        {"a setting has no data", {}, opSetGain, Hex("02"), {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.Name);
        HeadModel head;
        if (c.Setup) {
            c.Setup(head);
        }
        const HeadReply reply = head.Handle(c.Opcode, c.Params);
        EXPECT_EQ(reply.kind, HeadReply::Ack);
        // Comparing the space-separated hex text makes a failure show the bytes that differ.
        EXPECT_EQ(reply.data.toHex(' '), c.Expected.toHex(' '));
    }
}

TEST(HeadModel, ClockReadsBackWhatWasSet) {
    HeadModel head;
    // The parameters are hours, minutes and seconds, then year, month and day, all in BCD, then
    // one trailing byte. The date set here is a leap day, which the head accepts, while the
    // refusal table checks a day that does not exist.
    ASSERT_EQ(head.Handle(opSetTime, Hex("123400 240229 05")).kind, HeadReply::Ack);
    const QByteArray time = head.Handle(opReadTime, {}).data;
    ASSERT_EQ(time.size(), 3);
    EXPECT_EQ(static_cast<quint8>(time[0]), 0x12);
    EXPECT_EQ(static_cast<quint8>(time[1]), 0x34);
    // The seconds were set to 00, so a BCD value below 0x10 means fewer than ten seconds have
    // passed.
    EXPECT_LT(static_cast<quint8>(time[2]), 0x10);  // a few seconds at most have passed
    EXPECT_EQ(head.HeadClock().date(), QDate(2024, 2, 29));
}

TEST(HeadModel, RFTemperatureReplyDecodesAsTheEngineReadsIt) {
    for (const bool locked : {true, false}) {
        HeadModel head;
        head.State().RFTemperatureC = 47.25;
        head.State().RFLocked = locked;
        const QByteArray d = head.Handle(opReadRFTemp, {}).data;
        ASSERT_EQ(d.size(), 10);
        const auto byte = [&d](int i) { return static_cast<int>(static_cast<quint8>(d[i])); };
        // Bytes 3 and 4 plus the low nibble of byte 5 form a 20-bit little-endian count. For 47.25
        // degrees, 47.25 * 4096 + 307200 = 500736 = 0x7A400, which is byte 3 = 00, byte 4 = A4 and
        // nibble 7. Because 47.25 is exact in binary, the exact double comparison holds.
        const int c = (byte(5) & 0x0F) * 65536 + byte(4) * 256 + byte(3);
        EXPECT_DOUBLE_EQ((c - 307200) / 4096.0, 47.25);
        // Byte 9 is 1 exactly when the RF is locked, and otherwise anything but 1.
        EXPECT_EQ(byte(9) == 1, locked);
    }
}

TEST(HeadModel, EmissionMonitorCrossesTheEnginesThresholdOnlyWhenOn) {
    const auto monitor = [](HeadModel& head) {
        const QByteArray d = head.Handle(opReadEmission, Hex("03")).data;
        // The monitor value comes back low byte first in the first two bytes. 2420 is the engine's
        // dividing line between emission off and on.
        return static_cast<quint8>(d[1]) * 256 + static_cast<quint8>(d[0]);
    };
    HeadModel head;
    EXPECT_LE(monitor(head), 2420);
    SwitchEmissionOn(head);
    EXPECT_TRUE(head.State().EmissionOn);
    EXPECT_GT(monitor(head), 2420);
    // Filament 0 with state 00 switches emission off again.
    EXPECT_EQ(head.Handle(opSetEmission, Hex("0000")).kind, HeadReply::Ack);
    EXPECT_FALSE(head.State().EmissionOn);
    EXPECT_LE(monitor(head), 2420);
}

TEST(HeadModel, FilamentMonitorReadsAsTheEngineConvertsIt) {
    const auto monitor = [](HeadModel& head) {
        // value = -(x - 10) * 1.7 / 2.1 with x = (16777215 - c) * 20 / 16777215
        const double x = FaradayValue(Code(head.Handle(opReadFilMonitor, {}).data)) * 20 / AdcFullScale;
        // A value of 0 corresponds to x = 10, which is a mid-scale reading. A value of 1.9
        // corresponds to x = 10 - 1.9 * 2.1 / 1.7, about 7.65.
        return -(x - 10) * 1.7 / 2.1;
    };
    HeadModel head;
    EXPECT_NEAR(monitor(head), 0.0, 0.02);
    SwitchEmissionOn(head);
    EXPECT_NEAR(monitor(head), 1.9, 0.05);
    // Read through the ADC (heads without the opcode): the same value on input 5.
    head.Handle(opSetADCInput, Hex("05"));
    // After selecting input 5, a plain opReadADC must give the same converted value as the
    // dedicated opcode.
    const double x = FaradayValue(Code(head.Handle(opReadADC, {}).data)) * 20 / AdcFullScale;
    EXPECT_NEAR(-(x - 10) * 1.7 / 2.1, 1.9, 0.05);
}

// Each refusal must answer NAK and must leave emission off, including the case where emission
// itself is requested while the interlock is open.
TEST(HeadModel, RefusesWhatItCannotDo) {
    // TGD, RF temperature and the filament monitor need protocol 7, and streams/pumps and bus
    // speed need protocol 8. Seven DAC bytes fall one short of four words. 0x1A is not a BCD digit
    // pair. The memory block of 16 bytes at 0x7FF8 would run to 0x8008.
    const LayoutCase cases[] = {
        {"unknown opcode", {}, 0x30, {}, {}},
        {"TGD opcode below protocol 7",
         [](HeadModel& h) { h.State().Protocol = 6; },
         opSetTGD,
         Hex("010307D0"),
         {}},
        {"RF temperature below protocol 7",
         [](HeadModel& h) { h.State().Protocol = 6; },
         opReadRFTemp,
         {},
         {}},
        {"filament monitor below protocol 7",
         [](HeadModel& h) { h.State().Protocol = 6; },
         opReadFilMonitor,
         {},
         {}},
        {"streams and pumps below protocol 8",
         [](HeadModel& h) { h.State().Protocol = 7; },
         opReadStreamsPumps,
         {},
         {}},
        {"bus speed below protocol 8",
         [](HeadModel& h) { h.State().Protocol = 7; },
         opSetSerialBusSpeed,
         Hex("01"),
         {}},
        {"four DAC words cut short", {}, opSetAllDacs, Hex("00010002000300"), {}},
        {"gain code the amplifier does not have", {}, opSetGain, Hex("05"), {}},
        {"bandwidth code the amplifier does not have", {}, opSetBandwidth, Hex("09"), {}},
        {"12-bit DAC bank that does not exist", {}, opSet12BitDAC, Hex("03000100"), {}},
        {"DAC channel that does not exist", {}, opSetDac, Hex("040000"), {}},
        {"time that is not BCD", {}, opSetTime, Hex("1A0000"), {}},
        {"date that does not exist", {}, opSetDate, Hex("240230"), {}},
        {"emission with a third filament", {}, opSetEmission, Hex("0301"), {}},
        {"emission with the interlock open",
         [](HeadModel& h) { h.State().InterlockClosed = false; },
         opSetEmission,
         Hex("0101"),
         {}},
        {"memory write past the end",
         {},
         opWriteMemBlock,
         Hex("7FF8 10 00112233445566778899AABBCCDDEEFF"),
         {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.Name);
        HeadModel head;
        if (c.Setup) {
            c.Setup(head);
        }
        EXPECT_EQ(head.Handle(c.Opcode, c.Params).kind, HeadReply::Nak);
        EXPECT_FALSE(head.State().EmissionOn);
    }
}

TEST(HeadModel, ReplyPayloadCarriesTheHeaderFromProtocolSixAndDecodesWithTheCodec) {
    struct Case {
        const char* Name;
        int Protocol;
        HeadReply Reply;
        QByteArray Payload;
        QByteArray Stripped;
        quint8 AckNak;
    };
    // From protocol 6 on, the payload is FF 00, then the opcode, then ACK (06) or NAK (15), then
    // any data. Below protocol 6, data goes out bare and an empty success is a lone 06, while a
    // refusal keeps the full header even at protocol 1.
    const Case cases[] = {
        {"data with header", 8, HeadReply::Data(Hex("0802")), Hex("FF00610608 02"), Hex("0802"), ACK},
        {"no data with header", 6, HeadReply::Data({}), Hex("FF006106"), {}, ACK},
        {"refusal with header", 8, HeadReply::Refused(), Hex("FF006115"), {}, NAK},
        {"bare data below protocol 6", 5, HeadReply::Data(Hex("0802")), Hex("0802"), Hex("0802"), 0},
        {"a bare ACK byte when there is no data", 5, HeadReply::Data({}), Hex("06"), Hex("06"), 0},
        {"a refusal keeps its header below protocol 6", 1, HeadReply::Refused(), Hex("FF006115"), {}, NAK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray payload = ReplyPayload(c.Protocol, opReadTemp, c.Reply);
        EXPECT_EQ(payload.toHex(' '), c.Payload.toHex(' '));

        const QByteArray frame = hdlc::EncodeFrame(payload);
        ProcessedPacket packet;
        // This drops the first two and last two bytes of the encoded frame, so DecodeFrame gets
        // only what lies between them.
        packet.Data = frame.mid(2, frame.size() - 4);
        hdlc::DecodeFrame(packet);
        EXPECT_EQ(packet.Valid, validate_pass);
        EXPECT_EQ(packet.Waiting, packet_received);
        EXPECT_EQ(packet.StrippedData.toHex(' '), c.Stripped.toHex(' '));
        // Bare payloads have no header to decode, so AckNak stays 0, and the echoed opcode is
        // checked only when a header was sent.
        EXPECT_EQ(packet.AckNak, c.AckNak);
        if (c.AckNak != 0) {
            EXPECT_EQ(packet.com_response, opReadTemp);
        }
    }
}

TEST(HeadModel, SpectrumShowsTheBackgroundGasPeaks) {
    HeadModel head;
    SwitchEmissionOn(head);
    // Gain codes used in these tests: 01 is 100G, 02 is 10G, 03 is 1G and 04 is 100M.
    head.Handle(opSetGain, Hex("03"));  // 1G
    const struct {
        double Peak, Valley;
    } pairs[] = {{2, 3}, {18, 21}, {28, 26}, {32, 30}, {40, 38}, {44, 42}, {16, 24}, {4, 6}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.Peak);
        TuneTo(head, p.Peak);
        const double peak = MeanFaraday(head);
        TuneTo(head, p.Valley);
        const double valley = MeanFaraday(head);
        EXPECT_GT(peak, valley + 50);
    }
    TuneTo(head, 18);
    const double water = MeanFaraday(head);
    TuneTo(head, 28);
    EXPECT_GT(water, MeanFaraday(head));  // an unbaked system: water leads
}

TEST(HeadModel, NoEmissionNoIons) {
    HeadModel head;
    head.Handle(opSetGain, Hex("02"));  // 10G: N2 would be far above the noise
    TuneTo(head, 28);
    // With no ion current the inverted reading sits at mid-scale, so 2000 counts either side
    // covers the noise even at 10G.
    EXPECT_NEAR(MeanFaraday(head), AdcFullScale / 2.0, 2000);
}

TEST(HeadModel, GainScalesTheReadingAndTheConverterSaturates) {
    HeadModel head;
    SwitchEmissionOn(head);
    TuneTo(head, 28);
    const double zero = AdcFullScale / 2.0;
    head.Handle(opSetGain, Hex("04"));  // 100M
    const double low = MeanFaraday(head, 50) - zero;
    head.Handle(opSetGain, Hex("03"));  // 1G
    const double high = MeanFaraday(head, 50) - zero;
    // Going from 100M to 1G is a tenfold step in gain, so the offset from mid-scale should grow by
    // about 10.
    EXPECT_GT(low, 100);
    EXPECT_NEAR(high / low, 10.0, 1.5);

    // A hundredfold pressure at 100G drives the electrometer into its rail.
    head.State().PressureScale = 100;
    head.Handle(opSetGain, Hex("01"));
    // A saturated electrometer without the multiplier gives code 0, which reads as full scale
    // after inversion.
    EXPECT_EQ(Code(head.Handle(opReadADC, {}).data), 0u);
    // With the multiplier the polarity turns, so the rail is full scale.
    head.Handle(opSet12BitDAC, Hex("0203") + Word(2129));  // 1300 V
    EXPECT_EQ(Code(head.Handle(opReadADC, {}).data), AdcFullScale);
}

TEST(HeadModel, SpectrumFollowsTheRFWordInEitherRange) {
    HeadModel head;
    SwitchEmissionOn(head);
    head.Handle(opSetGain, Hex("03"));
    TuneTo(head, 18);
    const double water = MeanFaraday(head);

    // The low RF range needs more counts per mass unit for the same mass.
    head.Handle(opSetRFGain, Hex("01"));
    // In the low range, the RF word written for 18 amu in the high range reads as the lower mass
    // 18 * RFPerAmuHigh / RFPerAmuLow.
    EXPECT_NEAR(head.TunedMass(), 18 * HeadModel::RFPerAmuHigh / HeadModel::RFPerAmuLow, 1e-9);
    head.Handle(opSetAllDacs, Dacs(0, 0, 32768, static_cast<int>(18 * HeadModel::RFPerAmuLow)));
    EXPECT_NEAR(head.TunedMass(), 18, 1e-9);
    EXPECT_NEAR(MeanFaraday(head), water, water * 0.02);

    // The head computes the DACs itself from mass * 100.
    head.Handle(opSetRFGain, Hex("00"));
    head.Handle(opSetMass, Word(2800));
    // opSetMass takes hundredths of a mass unit, so 2800 is 28.00 amu, and the head sets RF to
    // 8400. Writing 5400 to channel 3 then reads back as 18 amu, so both cases give 300 counts per
    // mass unit in the high range.
    EXPECT_EQ(head.State().Dacs[3], 8400);
    head.Handle(opSetDac, Hex("03") + Word(5400));
    EXPECT_NEAR(head.TunedMass(), 18, 1e-9);
}

TEST(HeadModel, ReadSetDacsReadsAtTheOldTuningThenMoves) {
    HeadModel head;
    SwitchEmissionOn(head);
    head.Handle(opSetGain, Hex("03"));
    TuneTo(head, 28);
    const double atPeak = MeanFaraday(head);
    const int rf26 = static_cast<int>(26 * HeadModel::RFPerAmuHigh);
    // opReadSetDacs converts at the tuning already in place and only then applies the new words,
    // so this reading matches the mass-28 peak.
    const double read = FaradayValue(Code(head.Handle(opReadSetDacs, Dacs(0, 0, 32768, rf26)).data));
    EXPECT_NEAR(read, atPeak, atPeak * 0.02);
    EXPECT_EQ(head.State().Dacs[3], rf26);
    // Mass 26 is a valley, so readings after the move drop well below the peak.
    EXPECT_LT(MeanFaraday(head), atPeak - 1000);
}

TEST(HeadModel, RFTestReadingStaysInRangeUnlessTheRFIsFaulty) {
    // The engine's RF test: input 1, DACs $8000 2000, passes for a value neither 0 nor full
    // scale and not above 90 % of full scale.
    HeadModel head;
    head.Handle(opSetADCInput, Hex("01"));
    head.Handle(opSetAllDacs, Dacs(2000, 2000, 32768, 0x8000));
    const double value = FaradayValue(Code(head.Handle(opReadADC, {}).data));
    EXPECT_GT(value, 0);
    // 15099493.5 is 90 % of 16777215, the full scale that the filament monitor formula uses.
    EXPECT_LE(value, 15099493.5);
    head.State().RFFault = true;
    // A faulty RF forces code 0, which the inversion turns into exactly full scale.
    EXPECT_EQ(FaradayValue(Code(head.Handle(opReadADC, {}).data)), AdcFullScale);
}

TEST(HeadModel, ResetAsksForARestartThatKeepsTheStoreAndIdentity) {
    HeadModel head;
    SwitchEmissionOn(head);
    head.Handle(opSetGain, Hex("01"));
    // The parameters are a two-byte address, a length byte and the data, here writing AB CD at
    // address 0.
    head.Handle(opWriteMemBlock, Hex("0000 02 ABCD"));
    head.State().Id = Hex("010203040506");
    // The reply only asks for a restart. The test performs it itself with PowerCycle.
    EXPECT_TRUE(head.Handle(opReset, {}).restartAfter);
    head.PowerCycle();
    EXPECT_FALSE(head.State().EmissionOn);
    // The restart clears emission and returns the gain to code 4 (100M), but the stored memory
    // block and the identity survive it.
    EXPECT_EQ(head.State().GainCode, 4);
    EXPECT_EQ(head.Handle(opReadMemBlock, Hex("0000 02")).data, Hex("ABCD"));
    EXPECT_EQ(head.Handle(opReadID, {}).data, Hex("010203040506"));
}

TEST(HeadModel, SameSeedSameReadings) {
    HeadModel a(7), b(7), c(8);
    QByteArray readings[3];
    int i = 0;
    // Each head gets the same calls in the same order, so any difference in the readings comes
    // from the seed alone.
    for (HeadModel* head : {&a, &b, &c}) {
        SwitchEmissionOn(*head);
        TuneTo(*head, 28);
        for (int n = 0; n < 5; ++n) {
            readings[i] += head->Handle(opReadADC, {}).data;
        }
        ++i;
    }
    // The five 3-byte readings of each head are concatenated and compared as one array.
    EXPECT_EQ(readings[0], readings[1]);
    EXPECT_NE(readings[0], readings[2]);
}
