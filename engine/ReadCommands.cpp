// The READ family. Reply layouts (data bytes after the codec has removed header and CRC;
// numbers high byte first unless noted; a reply shorter than its layout reads as zeros):
//
//   SOFTVER        0x00  version text ":" protocol, up to a 0x00      (shorter than 2: fails)
//   ID             0x60  six identity bytes
//   TEMP           0x61  lo, hi: ((hi & 0x7F) 256 + lo) / 16 degC, negative when hi bit 7 set
//   FILAMENT       0x11  filament number
//   EMISSION       0x06  lo, hi: b = hi 256 + lo; on above 2420; (b - 2048) / 375 mA
//   INTERLOCK      0x19  0x01 or "1": closed
//   DATE           0xA0  BCD year - 2000, month, day
//   TIME           0xA2  BCD hour, minute, second
//   FILAMENT_TEST  0x17  1: the filament is there
//   REGISTER       0x03  register value
//   ADC_INPUT      0xC1  selected input
//   FIL_MONITOR    0x09  c (3): x = (16777215 - c) 20 / 16777215; -(x - 10) 1.7 / 2.1
//   DEGAS          0x23  passed on as text
//   3REGISTERS     0x24  three register values (at least 3 bytes)
//   RF_ID          0x70  six identity bytes
//   RF_TEMP        0x71  target (3), temperature (3), 3 bytes, lock (1); a temperature is
//                        20 bits low byte first: (c - 307200) / 4096 degC   (short: fails)
//   RF_SOFTVER     0x72  version text up to a 0x00
//   STREAMS_PUMPS  0x68  streams (high nibble), pumps (low nibble)
//
// "Log" lines are written for commands the engine made itself, not for the client's.
#include "engine/CommandCodes.h"
#include "engine/CommandSteps.h"
#include "engine/EngineLog.h"
#include "engine/FileStoreCommands.h"
#include "engine/HeadState.h"
#include "engine/HeadTests.h"
#include "engine/InstrumentConfig.h"
#include "engine/VexoCommand.h"
#include "engine/MassControl.h"
#include "engine/NoiseFloors.h"
#include "engine/ReadingCommands.h"
#include "foundation/DelphiFormat.h"
#include "foundation/FileUtils.h"
#include "foundation/NumberFormats.h"
#include "foundation/NumberText.h"
#include "foundation/StringUtils.h"

namespace vexo {

namespace {

// Returns the reply's data bytes by reference. The layouts in the header comment number their
// bytes from here.
const QByteArray& Data(const TCommandContext& Context) {
    return Context.Command.AnsiResponse();
}

QString Decimal(int Value) {
    return QString::number(Value);
}

// A command answered from what the engine already holds, decoded like the head's reply.
TPrepareResult AnswerFrom(TCommandContext& Context, const QByteArray& Stored) {
    Context.Command.SetAnsiResponse(Stored);
    // Marking the command finished before proceeding means the stored bytes answer it, and the
    // row's Reply step decodes them in place of a fresh reply.
    Context.Command.State = csFinished;
    return prProceed;
}

// ---- SOFTVER, ID ----

void ParseSoftwareVersion(TCommandContext& Context) {
    Context.Command.Retries = 1;
}

TPrepareResult PrepareSoftwareVersion(TCommandContext& Context) {
    // The cache is used only while the instrument is connected and RawVersion is filled.
    // RawVersion is set only by a successful reply below, so the first SOFTVER of a connection
    // goes to the head and later ones are answered from memory.
    if (Context.Engine.InstrumentConnected() && !Context.Head.RawVersion.isEmpty()) {
        return AnswerFrom(Context, Context.Head.RawVersion);
    }
    return prProceed;
}

TReplyResult ReplySoftwareVersion(TCommandContext& Context, QString& Reply) {
    const QByteArray raw = UpToZero(Data(Context));
    // One byte or none after UpToZero is no version. The command fails with an empty response and
    // leaves Protocol and RawVersion as they were.
    if (raw.size() < 2) {
        Context.Command.SetResponse(QString());
        return rrFail;
    }
    // The number after the colon becomes Head.Protocol. For example, raw "2.10:7" sets Protocol to
    // 7. Text that is not an integer, or no colon at all, leaves the previous Protocol. Protocol
    // then gates READ FILAMENT before EMISSION, the FIL_MONITOR route, RF_TEMP and STREAMS_PUMPS.
    const qsizetype colon = raw.indexOf(':');
    if (colon >= 0) {
        int protocol = 0;
        if (TryStrToInt(QString::fromLatin1(raw.mid(colon + 1)), protocol)) {
            Context.Head.Protocol = protocol;
        }
    }
    // The client gets the engine's own file version on the first line and the head's raw text on
    // the second.
    Reply = FileVersionText() + QStringLiteral("\r\n") + QString::fromLatin1(raw);
    LogForEngine(Context, QStringLiteral("Software Version ") + Reply);
    // The cache is stored only after a reply of at least two bytes, so a failed read never feeds
    // later answers.
    Context.Head.RawVersion = raw;
    return rrDone;
}

TPrepareResult PrepareIdentity(TCommandContext& Context) {
    // This works like the SOFTVER cache: RawID is filled only by ReplyIdentity, so only the first
    // ID request of a connection reaches the head.
    if (Context.Engine.InstrumentConnected() && !Context.Head.RawID.isEmpty()) {
        return AnswerFrom(Context, Context.Head.RawID);
    }
    return prProceed;
}

TReplyResult ReplyIdentity(TCommandContext& Context, QString& Reply) {
    // Six bytes become the hex serial. The same text is kept as the configuration's Serial.
    Reply = HexDigits(Data(Context), 6);
    Context.Config.Serial = Reply;
    Context.Head.RawID = Data(Context);
    LogForEngine(Context, QStringLiteral("ECU Serial No") + Reply);
    return rrDone;
}

// ---- Temperatures, emission, interlock ----

TReplyResult ReplyTemperature(TCommandContext& Context, QString& Reply) {
    const int lo = ByteAt(Data(Context), 0);
    const int hi = ByteAt(Data(Context), 1);
    // This is sign and magnitude, not two's complement. For example, lo 0x90 (144) and hi 0x01
    // give (256 + 144) * 0.0625 = 25.0 degC, and hi 0x81 gives -25.0.
    double temperature = ((hi & 0x7F) * 256 + lo) * 0.0625;
    if (hi & 0x80) {
        temperature = -temperature;
    }
    THeadState& head = Context.Head;
    head.Temperature = temperature;
    // The stored temperature is also what RF_TEMP reports on heads below protocol 7.
    head.TemperatureTime = Now();
    Reply = TransportFloatToStr(temperature);
    LogForEngine(Context, QStringLiteral("ECU Internal Temp ") + Reply);
    return rrDone;
}

TReplyResult ReplyFilament(TCommandContext& Context, QString& Reply) {
    // The stored filament number also appears at the end of the EMISSION reply.
    Context.Head.Filament = ByteAt(Data(Context), 0);
    Reply = Decimal(Context.Head.Filament);
    return rrDone;
}

void ParseEmission(TCommandContext& Context) {
    // Input 3 of the head's monitor converter is the emission current.
    Context.Command.SendPacket = Bytes({0x03});
}

TPrepareResult PrepareEmission(TCommandContext& Context) {
    // Only on the first stage, and only for protocol 1 or later, does READ FILAMENT run first. The
    // EMISSION reply then names the present filament. Older heads show whatever Head.Filament last
    // held.
    if (Context.Command.Stage == 0 && Context.Head.Protocol >= 1) {
        return RunFirst(Context, {QStringLiteral("READ FILAMENT")});
    }
    return prProceed;
}

TReplyResult ReplyEmission(TCommandContext& Context, QString& Reply) {
    // The word is low byte first. For example, b = 2798 is on and gives (2798 - 2048) / 375 =
    // 2.0000 mA. Exactly 2420 still counts as off.
    const int b = ByteAt(Data(Context), 1) * 256 + ByteAt(Data(Context), 0);
    THeadState& head = Context.Head;
    head.EmissionIsOn = b > 2420;
    // When the emission is off, any earlier RF test result no longer counts, so its status returns
    // to unknown.
    if (!head.EmissionIsOn) {
        head.RFTestStatus = rstsUnknown;
    }
    Reply = (head.EmissionIsOn ? QStringLiteral("ON ") : QStringLiteral("OFF ")) +
            Format(QStringLiteral("%0.4f %d"), {(b - 2048) / 375.0, head.Filament});
    LogForEngine(Context, QStringLiteral("Emission: ") + Reply);
    return rrDone;
}

TReplyResult ReplyInterlock(TCommandContext& Context, QString& Reply) {
    const quint8 first = ByteAt(Data(Context), 0);
    // A binary 1 and an ASCII '1' both mean closed. Every other byte, including a missing one,
    // gives 0.
    Context.Head.LastInterlock = first == 0x01 || first == '1' ? 1 : 0;
    Reply = Decimal(Context.Head.LastInterlock);
    return rrDone;
}

// ---- Clock ----

TReplyResult ReplyDate(TCommandContext& Context, QString& Reply) {
    const QByteArray& data = Data(Context);
    // The head sends year, month, day, but the reply puts the day first. %d adds no zero padding.
    Reply = Format(QStringLiteral("%d/%d/%d"),
                   {BinaryCodedDecimalToInt(ByteAt(data, 2)), BinaryCodedDecimalToInt(ByteAt(data, 1)),
                    2000 + BinaryCodedDecimalToInt(ByteAt(data, 0))});
    LogForEngine(Context, QStringLiteral("Date: ") + Reply);
    return rrDone;
}

TReplyResult ReplyTime(TCommandContext& Context, QString& Reply) {
    const QByteArray& data = Data(Context);
    // The bytes are in hour, minute, second order. %d gives no zero padding, so BCD 0x09 prints as
    // "9".
    Reply = Format(QStringLiteral("%d:%d:%d"),
                   {BinaryCodedDecimalToInt(ByteAt(data, 0)), BinaryCodedDecimalToInt(ByteAt(data, 1)),
                    BinaryCodedDecimalToInt(ByteAt(data, 2))});
    LogForEngine(Context, QStringLiteral("Time: ") + Reply);
    return rrDone;
}

// ---- DAC words ----

void ParseReadDacs(TCommandContext& Context) {
    // The parsed value is discarded here. PrepareReadDacs passes the parameter on as its original
    // text.
    Context.Command.ParamAsDouble(0, false);
}

TPrepareResult PrepareReadDacs(TCommandContext& Context) {
    // With a mass given, SET MASS runs first and the DAC words are then read at that mass. Without
    // one, they are read at the present tuning.
    if (Context.Command.Stage == 0 && Context.Command.ParamCount > 0) {
        return RunFirst(Context, {QStringLiteral("SET MASS ") + Context.Command.ParamAsString(0)});
    }
    return prProceed;
}

// ---- One-byte requests and replies ----

void ParseByteParameter(TCommandContext& Context) {
    // The first parameter goes out as the single request byte. FILAMENT_TEST, REGISTER and
    // 3REGISTERS share this.
    Context.Command.SendPacket = Bytes({Context.Command.ParamAsAnsiCharInt(0)});
}

TReplyResult ReplyFirstByte(TCommandContext& Context, QString& Reply) {
    Reply = Decimal(ByteAt(Data(Context), 0));
    return rrDone;
}

TReplyResult ReplyFilamentTest(TCommandContext& Context, QString& Reply) {
    Reply = ByteAt(Data(Context), 0) == 1 ? QStringLiteral("OK") : QStringLiteral("failed");
    return rrDone;
}

TReplyResult ReplyThreeRegisters(TCommandContext& Context, QString& Reply) {
    const QByteArray& data = Data(Context);
    // A reply of fewer than three bytes still ends as done. The client receives the error text as
    // an ordinary answer, not as a failure.
    if (data.size() <= 2) {
        Reply = QStringLiteral("!Not enough data in respose!");
        return rrDone;
    }
    Reply = Format(QStringLiteral("%d %d %d"),
                   {int(ByteAt(data, 0)), int(ByteAt(data, 1)), int(ByteAt(data, 2))});
    return rrDone;
}

// ---- Filament monitor ----

void ParseFilamentMonitor(TCommandContext& Context) {
    Context.Command.Timeout = 30;
    if (Context.Head.Protocol < 7) {
        // Older heads have no opcode for it: read through the ADC.
        Context.Command.CommandType = ecReadFilMonitorAdc;
        Context.Command.VexoCommandType = -1;
    }
}

TReplyResult ReplyFilamentMonitor(TCommandContext& Context, QString& Reply) {
    const QByteArray& data = Data(Context);
    // Three bytes, high first. For example, c = 0 gives x = 20 and -(10) * 1.7 / 2.1 ≈ -8.0952.
    // The full 16777215 gives x = 0 and about +8.0952. The midpoint gives 0.
    const double c = ByteAt(data, 0) * 65536.0 + ByteAt(data, 1) * 256.0 + ByteAt(data, 2);
    const double x = (16777215.0 - c) * 20 / 16777215.0;
    const double value = -(x - 10) * 1.7 / 2.1;
    Context.Head.LastFilMonitor = value;
    Reply = Format(QStringLiteral("%0.4f"), {value});
    return rrDone;
}

// ---- RF amplifier ----

TReplyResult ReplyRFIdentity(TCommandContext& Context, QString& Reply) {
    Reply = HexDigits(Data(Context), 6);
    return rrDone;
}

TPrepareResult PrepareRFTemperature(TCommandContext& Context) {
    if (Context.Head.Protocol < 7) {
        // Older heads report no RF temperature: the head's own stands in, always locked.
        Context.Command.Finished(Format(QStringLiteral("%0.2f 1"), {Context.Head.Temperature}));
    }
    return prProceed;
}

double RFTemperatureAt(const QByteArray& Data, int Offset) {
    // The 20-bit count is low byte first, and only the low nibble of the third byte is used. For
    // example, bytes 0x00 0x40 0x06 give c = 409600 and (409600 - 307200) / 4096 = 25.00 degC.
    const int c =
        (ByteAt(Data, Offset + 2) & 0x0F) * 65536 + ByteAt(Data, Offset + 1) * 256 + ByteAt(Data, Offset);
    return (c - 307200) / 4096.0;
}

TReplyResult ReplyRFTemperature(TCommandContext& Context, QString& Reply) {
    const QByteArray& data = Data(Context);
    // The layout needs ten bytes: target 0..2, temperature 3..5, three bytes not read, then the
    // lock byte at 9. A shorter reply fails and changes no head state.
    if (data.size() < 10) {
        Context.Command.SetResponse(QString());
        return rrFail;
    }
    const double temperature = RFTemperatureAt(data, 3);
    const bool locked = ByteAt(data, 9) == 1;
    THeadState& head = Context.Head;
    head.RFTargetTemperature = RFTemperatureAt(data, 0);
    head.RFTemperature = temperature;
    head.RFTemperatureTime = Now();
    Context.Head.RFTempLocked = locked;
    // For example, the reply reads "25.00 1" for a locked amplifier at 25 degC.
    Reply = Format(QStringLiteral("%0.2f "), {temperature}) + (locked ? u'1' : u'0');
    return rrDone;
}

TReplyResult ReplyRFSoftwareVersion(TCommandContext& Context, QString& Reply) {
    Reply = QString::fromLatin1(UpToZero(Data(Context)));
    Context.Head.RF_SoftwareVersion = Reply;
    double number = 0;
    // A version shorter than two characters, or one that is not a number, is only logged. It is
    // still stored and returned as the reply.
    if (Reply.size() < 2 || !TryStrToFloat(Reply, number, TransportFormat())) {
        Context.Log.LogError(QStringLiteral("Bad RF software version!"));
    }
    return rrDone;
}

// ---- Inlet ----

TPrepareResult PrepareStreamsPumps(TCommandContext& Context) {
    // Heads below protocol 8 have no inlet report, so the command finishes with empty text.
    if (Context.Head.Protocol < 8) {
        Context.Command.Finished(QString());
    }
    return prProceed;
}

TReplyResult ReplyStreamsPumps(TCommandContext& Context, QString& Reply) {
    const quint8 b = ByteAt(Data(Context), 0);
    // The high nibble (streams) and the low nibble (pumps) are each rendered by BitsToText with
    // width 8 and joined by a space.
    Reply = BitsToText(b >> 4, 8) + u' ' + BitsToText(b & 0x0F, 8);
    return rrDone;
}

void ParsePing(TCommandContext& Context) {
    Context.Command.SimpleReply = true;
}

// Each row gives the family, the verb text, the engine command code, an opcode (-1 for none), then
// the Parse, Prepare and Reply steps. A row lists only as many steps as it uses. EMISSION and
// EMMISSION share one opcode and the same steps, so either spelling runs the same command.
constexpr TCommandRow Rows[] = {
    {cfRead, "SOFTVER", opReadVersion, -1, ParseSoftwareVersion, PrepareSoftwareVersion,
     ReplySoftwareVersion},
    {cfRead, "ID", opReadID, -1, nullptr, PrepareIdentity, ReplyIdentity},
    {cfRead, "TEMP", opReadTemp, -1, nullptr, nullptr, ReplyTemperature},
    {cfRead, "ELECTROMETER", ecReadElectrometer, -1, readings::ParseReading, readings::PrepareReading},
    {cfRead, "FLOORS", ecReadFloors, -1, nullptr, TNoiseFloors::PrepareReadFloors},
    {cfRead, "FILAMENT", opReadFilament, -1, nullptr, nullptr, ReplyFilament},
    {cfRead, "EMISSION", opReadEmission, -1, ParseEmission, PrepareEmission, ReplyEmission},
    {cfRead, "EMMISSION", opReadEmission, -1, ParseEmission, PrepareEmission, ReplyEmission},
    {cfRead, "INTERLOCK", opReadInterlock, -1, nullptr, nullptr, ReplyInterlock},
    {cfRead, "DATE", opReadDate, -1, nullptr, nullptr, ReplyDate},
    {cfRead, "TIME", opReadTime, -1, nullptr, nullptr, ReplyTime},
    {cfRead, "DACS", ecReadDacs, -1, ParseReadDacs, PrepareReadDacs, TMassControl::ReplyReadDacs},
    {cfRead, "ELECTROMETER_VOLTAGE", ecReadElectrometerVoltage, -1, readings::ParseReading,
     readings::PrepareReading},
    {cfRead, "ELECTROMETER_RAW", ecReadElectrometerRaw, -1, readings::ParseReading, readings::PrepareReading},
    {cfRead, "FILE", ecReadFile, -1, filestore::ParseReadFile, filestore::Prepare},
    {cfRead, "DIR", ecReadDir, -1, nullptr, filestore::Prepare},
    {cfRead, "FILAMENT_TEST", opFilamentTest, -1, ParseByteParameter, nullptr, ReplyFilamentTest},
    {cfRead, "REGISTER", opReadRegister, -1, ParseByteParameter, nullptr, ReplyFirstByte},
    {cfRead, "ADC_INPUT", opGetADCInput, -1, nullptr, nullptr, ReplyFirstByte},
    {cfRead, "FIL_MONITOR", opReadFilMonitor, -1, ParseFilamentMonitor, nullptr, ReplyFilamentMonitor},
    {cfRead, "SECTOR_HEADER", ecReadSectorHeader, opReadMemBlock, filestore::ParseReadSectorHeader,
     filestore::Prepare, filestore::Reply},
    {cfRead, "FAT", ecReadFat, opReadMemBlock, filestore::ParseReadFat, filestore::Prepare, filestore::Reply},
    {cfRead, "DEGAS", opReadDegas},
    {cfRead, "DETAILED_DIR", ecReadDetailedDir, -1, nullptr, filestore::Prepare},
    {cfRead, "ADC_SET_DACS", opReadSetDacs, -1, readings::ParseAdcSetDacs, TMassControl::PrepareSetDacs,
     readings::ReplyAdcSetDacs},
    {cfRead, "ADC_SET_MASS", ecReadAdcSetMass, opReadSetDacs, readings::ParseAdcSetMass,
     TMassControl::PrepareReadAdcSetMass, readings::ReplyAdcSetMass},
    {cfRead, "3REGISTERS", opRead3Registers, -1, ParseByteParameter, nullptr, ReplyThreeRegisters},
    {cfRead, "RF_ID", opReadRFID, -1, nullptr, nullptr, ReplyRFIdentity},
    {cfRead, "RF_TEMP", opReadRFTemp, -1, nullptr, PrepareRFTemperature, ReplyRFTemperature},
    {cfRead, "RF_SOFTVER", opReadRFSoftVer, -1, nullptr, nullptr, ReplyRFSoftwareVersion},
    {cfRead, "PING", opPing, -1, ParsePing},
    {cfRead, "RF_TEST", ecRFTest, -1, nullptr, headtests::PrepareRFTest},
    {cfRead, "STREAMS_PUMPS", opReadStreamsPumps, -1, nullptr, PrepareStreamsPumps, ReplyStreamsPumps},
    {cfRead, "TP", ecTP},
};

}  // namespace

// Returns a view over the static table. The rows live for the whole program, so the span never
// dangles.
std::span<const TCommandRow> ReadCommandRows() {
    return Rows;
}

}  // namespace vexo
