// The head's opcode table: for each opcode it understands, the protocol version that brought
// it, the parameter bytes it needs, and what it answers. Reply layouts (data bytes after the
// optional header; numbers high byte first unless noted):
//
//   0x00 ReadVersion       version text ":" protocol, then 0x00
//   0x01 ReadADC           reading (3) of the selected ADC input
//   0x03 ReadRegister      register value (1)
//   0x06 ReadEmission      emission monitor b (2, LOW byte first): b = 2048 + 375 * mA
//   0x09 ReadFilMonitor    filament monitor reading (3)                           protocol 7+
//   0x11 ReadFilament      selected filament (1)
//   0x17 FilamentTest      1 when the filament exists, else 0
//   0x19 ReadInterlock     0x01 closed, 0x00 open
//   0x23 (read degas)      degas state as the text "0" or "1"
//   0x24 Read3Registers    three register values (3)
//   0x48/0x49 SetMassRead  reading (3) after tuning to the mass
//   0x4A ReadADS1210NoAVG  reading (3)
//   0x4B ReadSetDacs       reading (3) at the old tuning, then the new DACs apply
//   0x60 ReadID            identity (6)
//   0x61 ReadTemp          temperature (2, LOW byte first), 1/16 degC, sign in bit 7 of the high byte
//   0x68 ReadStreamsPumps  streams << 4 | pumps (1)                               protocol 8+
//   0x70 ReadRFID          RF identity (6)
//   0x71 ReadRFTemp        target (3), temperature (3), 0 (3), lock (1)           protocol 7+
//                          each temperature 20 bits LOW byte first: 307200 + 4096 * degC
//   0x72 ReadRFSoftVer     version text, then 0x00
//   0xA0 ReadDate          BCD year - 2000, month, day
//   0xA2 ReadTime          BCD hour, minute, second
//   0xB0 ReadMem           memory byte (1)
//   0xB2 ReadMemBlock      `count` memory bytes (bytes beyond the memory read 0xFF)
//   0xC1 GetADCInput       selected ADC input (1)
//   every other opcode     no data
//
// A request the head refuses gets a NAK: an opcode it does not know (or not at its protocol
// version), too few parameter bytes, or a value it cannot take.
#include <algorithm>
#include <cmath>

#include <QtEndian>

#include "tools/headsim/HeadModel.h"

namespace headsim {

namespace {

// The parameter bytes of a request, read as the head's firmware does.
class Params {
public:
    explicit Params(QByteArrayView bytes)
        : FBytes(bytes) {}

    qsizetype Size() const { return FBytes.size(); }
    // Bytes past the end read as 0. Handle's MinParams check decides which bytes must be sent;
    // optional trailing bytes default to zero.
    int Byte(qsizetype i) const { return i < FBytes.size() ? static_cast<quint8>(FBytes[i]) : 0; }
    // Two bytes high first; example: 0x0A, 0xF0 give 2800.
    int Word(qsizetype i) const { return (Byte(i) << 8) | Byte(i + 1); }
    // Four bytes high first, as two words.
    quint32 Long(qsizetype i) const {
        return (static_cast<quint32>(Word(i)) << 16) | static_cast<quint32>(Word(i + 2));
    }
    QByteArrayView Bytes() const { return FBytes; }

private:
    QByteArrayView FBytes;
};

using Handler = HeadReply (*)(HeadModel&, const Params&);

// Handle checks MinProtocol and MinParams before calling Handle; Name is used only by
// HeadOpcodeName.
struct OpcodeEntry {
    quint8 Opcode;
    const char* Name;
    int MinProtocol;
    int MinParams;
    Handler Handle;
};

// Empty data; ReplyPayload turns it into a lone ACK byte under old protocols, and into a header
// with nothing after it under newer ones.
HeadReply Ack() {
    return HeadReply::Data({});
}

// The low 24 bits of the code, high byte first; anything above bit 23 is dropped.
QByteArray Reading(quint32 code) {
    QByteArray out(3, '\0');
    out[0] = static_cast<char>((code >> 16) & 0xFF);
    out[1] = static_cast<char>((code >> 8) & 0xFF);
    out[2] = static_cast<char>(code & 0xFF);
    return out;
}

// Example: LowFirst(0x1234, 2) gives 34 12.
QByteArray LowFirst(int value, int bytes) {
    QByteArray out;
    for (int i = 0; i < bytes; ++i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return out;
}

// Cuts or pads with zeros, so identity replies are always six bytes whatever the state holds.
QByteArray Fixed(const QByteArray& bytes, int size) {
    return bytes.left(size).leftJustified(size, '\0');
}

// Example: 59 becomes 0x59; only 0 to 99 fit.
char Bcd(int value) {
    return static_cast<char>(((value / 10) << 4) | (value % 10));
}

// -1 for a byte that is not two decimal digits.
int FromBcd(int byte) {
    const int high = byte >> 4;
    const int low = byte & 0x0F;
    // Example: 0x25 gives 25; 0x3A gives -1.
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

QByteArray TemperatureBytes(double celsius) {
    const int magnitude = std::min(static_cast<int>(std::lround(std::abs(celsius) / 0.0625)), 0x7FFF);
    const int hi = (magnitude >> 8) | (celsius < 0 ? 0x80 : 0);
    QByteArray out;
    out.append(static_cast<char>(magnitude & 0xFF)).append(static_cast<char>(hi));
    return out;
}

QByteArray RFTemperatureBytes(double celsius) {
    // Example: 45.0 degC gives 307200 + 184320 = 491520 (0x78000), sent 00 80 07. Clamping keeps
    // it to 20 bits.
    const int code = std::clamp(static_cast<int>(std::lround(307200 + 4096 * celsius)), 0, 0xFFFFF);
    return LowFirst(code, 3);
}

// Both DC rods get rf * DCPerRF and the intercept DAC keeps its value. Example: mass 28 in the
// high range gives RF 8400 and DC 2940. Masses above 65535 / 300 (about 218) pin the RF DAC at
// full scale.
void TuneToMass(HeadModel& head, double mass) {
    HeadState& s = head.State();
    const double perAmu = s.RFGainLow ? HeadModel::RFPerAmuLow : HeadModel::RFPerAmuHigh;
    const auto rf = static_cast<quint16>(std::clamp(std::lround(mass * perAmu), 0L, 65535L));
    const auto dc = static_cast<quint16>(std::lround(rf * HeadModel::DCPerRF));
    s.Dacs = {dc, dc, s.Dacs[2], rf};
}

HeadReply ReadVersion(HeadModel& head, const Params&) {
    const HeadState& s = head.State();
    // With the default state the text is "VXH-SIM 2.4:8", then a zero byte.
    QByteArray text = s.VersionText + ':' + QByteArray::number(s.Protocol);
    text.append('\0');
    return HeadReply::Data(text);
}

HeadReply ReadADC(HeadModel& head, const Params&) {
    return HeadReply::Data(Reading(head.AdcReading()));
}

HeadReply WriteRegister(HeadModel& head, const Params& p) {
    // Any address byte 0 to 255 fits the 256 registers.
    head.State().Registers[p.Byte(0)] = static_cast<quint8>(p.Byte(1));
    return Ack();
}

HeadReply ReadRegister(HeadModel& head, const Params& p) {
    return HeadReply::Data(QByteArray(1, static_cast<char>(head.State().Registers[p.Byte(0)])));
}

HeadReply Write3Registers(HeadModel& head, const Params& p) {
    for (int i = 0; i < 3; ++i) {
        // The address wraps: starting at 0xFE writes FE, FF, then 00.
        head.State().Registers[(p.Byte(0) + i) & 0xFF] = static_cast<quint8>(p.Byte(1 + i));
    }
    return Ack();
}

HeadReply Read3Registers(HeadModel& head, const Params& p) {
    QByteArray out;
    for (int i = 0; i < 3; ++i) {
        out.append(static_cast<char>(head.State().Registers[(p.Byte(0) + i) & 0xFF]));
    }
    return HeadReply::Data(out);
}

HeadReply SetBandwidth(HeadModel& head, const Params& p) {
    // Codes 0 to 8 are accepted; ElectrometerReading falls back to 100 when a code maps to no
    // bandwidth.
    if (p.Byte(0) > 8) {
        return HeadReply::Refused();
    }
    head.State().BandwidthCode = p.Byte(0);
    return Ack();
}

HeadReply SetGain(HeadModel& head, const Params& p) {
    // Only the four gain codes HeadState lists are accepted.
    if (p.Byte(0) < 1 || p.Byte(0) > 4) {
        return HeadReply::Refused();
    }
    head.State().GainCode = p.Byte(0);
    return Ack();
}

HeadReply ReadEmission(HeadModel& head, const Params&) {
    // The emission monitor channel: 2048 counts at zero, 375 counts per milliampere.
    const int counts = static_cast<int>(std::lround(2048 + 375 * head.EmissionCurrentMilliAmps()));
    // Example: 2.0 mA gives 2048 + 750 = 2798 (0x0AEE), sent EE 0A.
    return HeadReply::Data(LowFirst(counts, 2));
}

HeadReply SetADCInput(HeadModel& head, const Params& p) {
    // Inputs 0 to 7; AdcReading models 0, 1 and 5, and the rest read small noise.
    if (p.Byte(0) > 7) {
        return HeadReply::Refused();
    }
    head.State().AdcInput = p.Byte(0);
    return Ack();
}

HeadReply ReadFilMonitor(HeadModel& head, const Params&) {
    HeadState& s = head.State();
    const int selected = s.AdcInput;
    // Borrows input 5 for one conversion and restores the selection, so the client's choice of
    // input is unchanged.
    s.AdcInput = 5;
    const quint32 code = head.AdcReading();
    s.AdcInput = selected;
    return HeadReply::Data(Reading(code));
}

HeadReply SetEmission(HeadModel& head, const Params& p) {
    HeadState& s = head.State();
    const int filament = p.Byte(0);
    const int limit = p.Byte(1);
    // Both bytes nonzero turn the source on; either one zero turns it off and keeps the last
    // filament. A refusal changes nothing, but the limit is stored in both other cases.
    if (filament >= 1 && limit >= 1) {
        // Two filaments; and the source stays off while the vacuum interlock is open.
        if (filament > 2 || !s.InterlockClosed) {
            return HeadReply::Refused();
        }
        s.EmissionOn = true;
        s.Filament = filament;
    } else {
        s.EmissionOn = false;
    }
    s.EmissionLimit = limit;
    return Ack();
}

HeadReply ReadFilament(HeadModel& head, const Params&) {
    return HeadReply::Data(QByteArray(1, static_cast<char>(head.State().Filament)));
}

HeadReply FilamentTest(HeadModel&, const Params& p) {
    // Filaments 1 and 2 exist.
    return HeadReply::Data(QByteArray(1, p.Byte(0) == 1 || p.Byte(0) == 2 ? '\1' : '\0'));
}

HeadReply ReadInterlock(HeadModel& head, const Params&) {
    return HeadReply::Data(QByteArray(1, head.State().InterlockClosed ? '\1' : '\0'));
}

HeadReply SetHT(HeadModel& head, const Params& p) {
    // MinParams is 0, so an empty request turns the high tension off.
    head.State().HTOn = p.Size() >= 1 && p.Byte(0) == 1;
    return Ack();
}

HeadReply SetDegas(HeadModel& head, const Params& p) {
    head.State().Degas = p.Byte(0);
    return Ack();
}

HeadReply ReadDegas(HeadModel& head, const Params&) {
    // Any degas value other than 1 reads "0".
    return HeadReply::Data(head.State().Degas == 1 ? "1" : "0");
}

HeadReply SetTGD(HeadModel& head, const Params& p) {
    // SetTgd keeps 3 bits of turbo and gain and 13 bits of the decimation word.
    head.SetTgd(p.Byte(0), p.Byte(1), p.Word(2));
    return Ack();
}

HeadReply SetDac(HeadModel& head, const Params& p) {
    // Indexes 0 to 3: DC rod A, DC rod B, DC intercept, RF.
    if (p.Byte(0) > 3) {
        return HeadReply::Refused();
    }
    head.State().Dacs[static_cast<size_t>(p.Byte(0))] = static_cast<quint16>(p.Word(1));
    return Ack();
}

HeadReply SetRFFreq(HeadModel& head, const Params& p) {
    head.State().RFFrequencyWord = p.Long(0);
    return Ack();
}

HeadReply SetRFGain(HeadModel& head, const Params& p) {
    // Any nonzero byte picks the low range, which makes TunedMass divide by 2500 instead of 300.
    head.State().RFGainLow = p.Byte(0) != 0;
    return Ack();
}

HeadReply SetAllDacs(HeadModel& head, const Params& p) {
    auto& dacs = head.State().Dacs;
    for (int i = 0; i < 4; ++i) {
        // Four words in DAC order, at parameter bytes 0, 2, 4 and 6.
        dacs[static_cast<size_t>(i)] = static_cast<quint16>(p.Word(2 * i));
    }
    return Ack();
}

HeadReply SetMass(HeadModel& head, const Params& p) {
    // The word is hundredths of a mass unit: 2800 tunes to 28.00.
    TuneToMass(head, p.Word(0) / 100.0);
    return Ack();
}

HeadReply SetMassFactors(HeadModel& head, const Params& p) {
    // Kept as sent, whatever its length; MinParams is 0, so an empty request clears them.
    head.State().MassFactors = p.Bytes().toByteArray();
    return Ack();
}

HeadReply SetDCFactors(HeadModel& head, const Params& p) {
    head.State().DCFactors = p.Bytes().toByteArray();
    return Ack();
}

HeadReply SetAVG(HeadModel& head, const Params& p) {
    // 0 counts as 1, so the noise model never divides by zero.
    head.State().Averaging = std::max(p.Byte(0), 1);
    return Ack();
}

HeadReply SetMassRead(HeadModel& head, const Params& p) {
    // Tunes first, so the reading is at the new mass; the NoAVG opcode shares this handler.
    TuneToMass(head, p.Word(0) / 100.0);
    return HeadReply::Data(Reading(head.AdcReading()));
}

HeadReply ReadSetDacs(HeadModel& head, const Params& p) {
    // Read at the mass the filter is settled on, then move on: one request per scan point.
    const QByteArray reading = Reading(head.AdcReading());
    SetAllDacs(head, p);
    return HeadReply::Data(reading);
}

HeadReply Set12BitDAC(HeadModel& head, const Params& p) {
    const int bank = p.Byte(0);
    const int channel = p.Byte(1);
    // Banks 1 and 2, channels 0 to 3; the value keeps 12 bits. Bank 2 channel 3 drives the
    // multiplier: SemVoltage gives 2500 / 4095 V per count.
    if (bank < 1 || bank > 2 || channel > 3) {
        return HeadReply::Refused();
    }
    head.State().Dac12Bit[bank * 256 + channel] = static_cast<quint16>(p.Word(2) & 0x0FFF);
    return Ack();
}

HeadReply SetRFTemp(HeadModel& head, const Params& p) {
    head.State().RFTemperatureSettings = p.Bytes().toByteArray();
    return Ack();
}

HeadReply ReadID(HeadModel& head, const Params&) {
    return HeadReply::Data(Fixed(head.State().Id, 6));
}

HeadReply ReadTemp(HeadModel& head, const Params&) {
    return HeadReply::Data(TemperatureBytes(head.State().TemperatureC));
}

HeadReply SetStreams(HeadModel& head, const Params& p) {
    // Only the low four bits are kept.
    head.State().Streams = p.Byte(0) & 0x0F;
    return Ack();
}

HeadReply SetPumps(HeadModel& head, const Params& p) {
    // Only the low four bits are kept.
    head.State().Pumps = p.Byte(0) & 0x0F;
    return Ack();
}

HeadReply SetVacuumPump(HeadModel& head, const Params& p) {
    head.State().VacuumPump = p.Byte(0);
    return Ack();
}

HeadReply SetOutput(HeadModel& head, const Params& p) {
    head.State().Outputs[p.Byte(0)] = p.Byte(1);
    return Ack();
}

HeadReply SetStreamsPumps(HeadModel& head, const Params& p) {
    // High four bits set the streams and low four the pumps, the inverse of ReadStreamsPumps.
    head.State().Streams = p.Byte(0) >> 4;
    head.State().Pumps = p.Byte(0) & 0x0F;
    return Ack();
}

HeadReply ReadStreamsPumps(HeadModel& head, const Params&) {
    const HeadState& s = head.State();
    return HeadReply::Data(QByteArray(1, static_cast<char>((s.Streams << 4) | (s.Pumps & 0x0F))));
}

HeadReply ReadRFID(HeadModel& head, const Params&) {
    return HeadReply::Data(Fixed(head.State().RFId, 6));
}

HeadReply ReadRFTemp(HeadModel& head, const Params&) {
    const HeadState& s = head.State();
    // Ten bytes: target (3), temperature (3), three zeros, lock flag.
    QByteArray out = RFTemperatureBytes(s.RFTargetTemperatureC);
    out += RFTemperatureBytes(s.RFTemperatureC);
    out += QByteArray(3, '\0');
    out += static_cast<char>(s.RFLocked ? 1 : 0);
    return HeadReply::Data(out);
}

HeadReply ReadRFSoftVer(HeadModel& head, const Params&) {
    QByteArray text = head.State().RFSoftwareVersion;
    text.append('\0');
    return HeadReply::Data(text);
}

HeadReply ReadDate(HeadModel& head, const Params&) {
    const QDate date = head.HeadClock().date();
    // The year sent is year % 100; example: month 12 is sent as 0x12.
    return HeadReply::Data(
        QByteArray().append(Bcd(date.year() % 100)).append(Bcd(date.month())).append(Bcd(date.day())));
}

HeadReply ReadTime(HeadModel& head, const Params&) {
    const QTime time = head.HeadClock().time();
    return HeadReply::Data(
        QByteArray().append(Bcd(time.hour())).append(Bcd(time.minute())).append(Bcd(time.second())));
}

HeadReply SetDate(HeadModel& head, const Params& p) {
    // The year is checked on its own because 2000 + -1 is still a valid year; a bad month or day
    // already makes the date invalid. The head clock keeps its time of day.
    const QDate date(2000 + FromBcd(p.Byte(0)), FromBcd(p.Byte(1)), FromBcd(p.Byte(2)));
    if (FromBcd(p.Byte(0)) < 0 || !date.isValid()) {
        return HeadReply::Refused();
    }
    head.SetHeadClock(QDateTime(date, head.HeadClock().time()));
    return Ack();
}

HeadReply SetTime(HeadModel& head, const Params& p) {
    // Hour, minute, second; the full form adds year, month, day and the weekday.
    const QTime time(FromBcd(p.Byte(0)), FromBcd(p.Byte(1)), FromBcd(p.Byte(2)));
    QDate date = head.HeadClock().date();
    // With six or more bytes the date is replaced too; otherwise the head clock's date is kept.
    if (p.Size() >= 6) {
        date = QDate(2000 + FromBcd(p.Byte(3)), FromBcd(p.Byte(4)), FromBcd(p.Byte(5)));
        // Same reason as in SetDate: 1999 would pass as valid.
        if (FromBcd(p.Byte(3)) < 0) {
            return HeadReply::Refused();
        }
    }
    if (!time.isValid() || !date.isValid()) {
        return HeadReply::Refused();
    }
    head.SetHeadClock(QDateTime(date, time));
    return Ack();
}

HeadReply SetSerialBusSpeed(HeadModel& head, const Params& p) {
    // Speed codes 0 to 2 only.
    if (p.Byte(0) > 2) {
        return HeadReply::Refused();
    }
    head.State().SerialBusSpeed = p.Byte(0);
    return Ack();
}

HeadReply ReadMem(HeadModel& head, const Params& p) {
    // Address word at bytes 0 and 1; addresses outside memory read 0xFF.
    return HeadReply::Data(head.Store().Read(p.Word(0), 1));
}

HeadReply WriteMem(HeadModel& head, const Params& p) {
    // Address word, then the value at byte 2.
    const char byte = static_cast<char>(p.Byte(2));
    return head.Store().Write(p.Word(0), QByteArrayView(&byte, 1)) ? Ack() : HeadReply::Refused();
}

HeadReply ReadMemBlock(HeadModel& head, const Params& p) {
    // Count is one byte, so at most 255 bytes per request; bytes past memory read 0xFF.
    return HeadReply::Data(head.Store().Read(p.Word(0), p.Byte(2)));
}

HeadReply WriteMemBlock(HeadModel& head, const Params& p) {
    // MinParams 3 keeps sliced(3) in range. The count at byte 2 is cut to the bytes actually sent:
    // a count of 16 with 10 data bytes writes 10.
    const QByteArrayView data = p.Bytes().sliced(3).first(std::min<qsizetype>(p.Byte(2), p.Size() - 3));
    return head.Store().Write(p.Word(0), data) ? Ack() : HeadReply::Refused();
}

HeadReply GetADCInput(HeadModel& head, const Params&) {
    return HeadReply::Data(QByteArray(1, static_cast<char>(head.State().AdcInput)));
}

HeadReply NoData(HeadModel&, const Params&) {
    return Ack();
}

HeadReply Reset(HeadModel&, const Params&) {
    // Acknowledges with no data and sets restartAfter on the reply.
    HeadReply reply = Ack();
    reply.restartAfter = true;
    return reply;
}

// Columns: opcode, name, lowest protocol, fewest parameter bytes, handler. Several opcodes share a
// handler; an opcode missing from here is refused.
constexpr OpcodeEntry Opcodes[] = {
    {opReadVersion, "ReadVersion", 0, 0, ReadVersion},
    {opReadADC, "ReadADC", 0, 0, ReadADC},
    {opWriteRegister, "WriteRegister", 0, 2, WriteRegister},
    {opReadRegister, "ReadRegister", 0, 1, ReadRegister},
    {opSetBandwidth, "SetBandwidth", 0, 1, SetBandwidth},
    {opSetGain, "SetGain", 0, 1, SetGain},
    {opReadEmission, "ReadEmission", 0, 0, ReadEmission},
    {opSetADCInput, "SetADCInput", 0, 1, SetADCInput},
    {opWrite3Registers, "Write3Registers", 0, 4, Write3Registers},
    {opReadFilMonitor, "ReadFilMonitor", 7, 0, ReadFilMonitor},
    {opSetEmission, "SetEmission", 0, 2, SetEmission},
    {opReadFilament, "ReadFilament", 0, 0, ReadFilament},
    {opFilamentTest, "FilamentTest", 0, 1, FilamentTest},
    {opReadInterlock, "ReadInterlock", 0, 0, ReadInterlock},
    {opSetHT, "SetHT", 0, 0, SetHT},
    {opSetDegas, "SetDegas", 0, 1, SetDegas},
    {opReadDegas, "ReadDegas", 0, 0, ReadDegas},
    {opRead3Registers, "Read3Registers", 0, 1, Read3Registers},
    {opSetTGD, "SetTGD", 7, 4, SetTGD},
    {opSetDac, "SetDac", 0, 3, SetDac},
    {opSetRFFreq, "SetRFFreq", 0, 4, SetRFFreq},
    {opSetRFGain, "SetRFGain", 0, 1, SetRFGain},
    {opSetAllDacs, "SetAllDacs", 0, 8, SetAllDacs},
    {opSetMass, "SetMass", 0, 2, SetMass},
    {opSetMassFactors, "SetMassFactors", 0, 0, SetMassFactors},
    {opSetDCFactors, "SetDCFactors", 0, 0, SetDCFactors},
    {opSetAVG, "SetAVG", 0, 1, SetAVG},
    {opSetMassRead, "SetMassRead", 0, 2, SetMassRead},
    {opSetMassReadNoAVG, "SetMassReadNoAVG", 0, 2, SetMassRead},
    {opReadADS1210NoAVG, "ReadADS1210NoAVG", 0, 0, ReadADC},
    {opReadSetDacs, "ReadSetDacs", 0, 8, ReadSetDacs},
    {opSet12BitDAC, "Set12BitDAC", 0, 4, Set12BitDAC},
    {opRF_Settling, "RF_Settling", 0, 0, NoData},
    {opSetRFTemp, "SetRFTemp", 7, 1, SetRFTemp},
    {opReadID, "ReadID", 0, 0, ReadID},
    {opReadTemp, "ReadTemp", 0, 0, ReadTemp},
    {opSetStreams, "SetStreams", 0, 1, SetStreams},
    {opSetPumps, "SetPumps", 0, 1, SetPumps},
    {opSetVacuumPump, "SetVacuumPump", 0, 1, SetVacuumPump},
    {opSetOutput, "SetOutput", 0, 2, SetOutput},
    {opSetStreamsPumps, "SetStreamsPumps", 8, 1, SetStreamsPumps},
    {opReadStreamsPumps, "ReadStreamsPumps", 8, 0, ReadStreamsPumps},
    {opReadRFID, "ReadRFID", 0, 0, ReadRFID},
    {opReadRFTemp, "ReadRFTemp", 7, 0, ReadRFTemp},
    {opReadRFSoftVer, "ReadRFSoftVer", 0, 0, ReadRFSoftVer},
    {opPing, "Ping", 0, 0, NoData},
    {opRunAnalogueScan, "RunAnalogueScan", 0, 0, NoData},
    {opReadDate, "ReadDate", 0, 0, ReadDate},
    {opSetDate, "SetDate", 0, 3, SetDate},
    {opReadTime, "ReadTime", 0, 0, ReadTime},
    {opSetTime, "SetTime", 0, 3, SetTime},
    {opSetSerialBusSpeed, "SetSerialBusSpeed", 8, 1, SetSerialBusSpeed},
    {opReadMem, "ReadMem", 0, 2, ReadMem},
    {opWriteMem, "WriteMem", 0, 3, WriteMem},
    {opReadMemBlock, "ReadMemBlock", 0, 3, ReadMemBlock},
    {opWriteMemBlock, "WriteMemBlock", 0, 3, WriteMemBlock},
    {opGetADCInput, "GetADCInput", 0, 0, GetADCInput},
    {opReset, "Reset", 0, 0, Reset},
};

const OpcodeEntry* Find(quint8 opcode) {
    // Linear search, first match; the table is small.
    const auto* it = std::find_if(std::begin(Opcodes), std::end(Opcodes),
                                  [opcode](const OpcodeEntry& e) { return e.Opcode == opcode; });
    return it == std::end(Opcodes) ? nullptr : it;
}

}  // namespace

const char* HeadOpcodeName(quint8 opcode) {
    const OpcodeEntry* entry = Find(opcode);
    // Null for an opcode the table lacks.
    return entry ? entry->Name : nullptr;
}

HeadReply HeadModel::Handle(quint8 opcode, QByteArrayView params) {
    const OpcodeEntry* entry = Find(opcode);
    // Refuses unknown opcodes, opcodes newer than the configured protocol, and too few parameter
    // bytes; past this check, handlers read missing bytes as zero.
    if (!entry || FState.Protocol < entry->MinProtocol || params.size() < entry->MinParams) {
        return HeadReply::Refused();
    }
    return entry->Handle(*this, Params(params));
}

}  // namespace headsim
