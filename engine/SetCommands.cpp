// The SET family (WRITE is the same verb). Every SET is answered "OK" unless its row says
// otherwise. Request parameter bytes (p0, p1 ... are the parameters; byte(x) the low byte,
// word(x) two bytes high first):
//
//   FOCUS, SOURCE_VOLTAGE,      0x50  0x01 (lens bank), channel 2/1/3/0, word(code):
//   EENERGY, SOURCE_CURRENT           code = round(|clamp(v) / divider 409.5|)
//   SEM_VOLTAGE                 0x50  0x02, 0x03, word(trunc(v 4095 / 2500)), v 0..2500 V
//   USER_DAC                    0x50  0x02, channel, word(p1); the channel is also byte 0 of
//                                     the payload
//   HT                          0x21  0x01 for ON, nothing for OFF
//   AMP_GAIN                    0x05  1 = 100G, 2 = 10G, 3 = 1G, 4 = 100M
//   AMP_BANDWIDTH               0x04  1000 Hz = 0, 500 = 1, 250 = 2, 100 = 3, 60 = 4, 50 = 5,
//                                     20 = 6, 10 = 7, other = 8
//   RF_FREQ                     0x41  four bytes of trunc(MHz 4294967295 / 25)
//   RF_GAIN                     0x42  0x00 high ("1", "HIGH"), 0x01 low
//   EMISSION                    0x10  filament, emission current limit
//   STREAM, PUMPS, VACUUM_PUMP  0x62, 0x63, 0x64  byte(p0)
//   STREAMS_PUMPS               0x67  (p0 << 4) | (p1 & 0x0F), byte(p2) or 0x00
//   SERIAL_BUS_SPEED            0xA4  min(p0, 2)
//   OUTPUT                      0x66  byte(p0), byte(p1)
//   DATETIME                    0xA3  BCD hour, minute, second, year - 2000, month, day,
//                                     then the weekday (1 = Sunday)
//   REGISTER, 3REGISTERS        0x02, 0x08  address, value(s)
//   DAC                         0x40  byte(p0), word(p1 or p1% of 65535)
//   RF_TEMP                     0x54  byte(p0), word(p1) .. word(p4)
//   DEGAS                       0x22  byte(p0)
//   TGD                         0x25  turbo, gain, word(decimation); below protocol 7 0x08:
//                                     0x05, gain 4 | 0x20, (decimation >> 8) | turbo 32,
//                                     decimation & 0xFF, then three flushing reads
//   CUSTOM                      p0    byte(p0), byte(p1), ... (the opcode repeated first)
//
// Rows that only change engine state send nothing; their work runs as the reply is processed,
// so that it does not run on the virtual instrument.
#include <algorithm>
#include <cmath>

#include "alignment/GainAlignment.h"
#include "engine/AutoCentering.h"
#include "engine/CommandCodes.h"
#include "engine/CommandSlots.h"
#include "engine/CommandSteps.h"
#include "engine/ElectrometerReadings.h"
#include "engine/EngineLog.h"
#include "engine/FileStoreCommands.h"
#include "engine/HeadState.h"
#include "engine/MassControl.h"
#include "engine/NoiseFloors.h"
#include "engine/VexoCommands.h"
#include "foundation/DateTime.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"

namespace vexo {

namespace {

// Divider shared by FOCUS and EENERGY. It turns their -120..-20 V range into DAC codes (see
// LensRequest).
constexpr double LensDivider = 250.0 / 17.0;
// Ten seconds in the day units that differences of Now() come in, compared against the age of a
// failed RF test.
constexpr double TenSeconds = 10.0 / SecsPerDay;

// The parameter upper-cased, so that keywords match in any case.
QString Upper(const TVexoCommand& Command, int Index) {
    return Command.ParamAsString(Index).toUpper();
}

// ---- 12-bit DACs ----

QByteArray LensRequest(TVexoCommand& Command, int Channel, double Low, double High, double Divider) {
    // Out-of-range volts are clamped rather than refused.
    const double volts = std::clamp(Command.ParamAsDouble(0), Low, High);
    // Worked example for FOCUS at -70 V: -70 / 14.70588 = -4.76, times 409.5 = -1949.2, rounded
    // and made positive gives code 1949. For SOURCE_VOLTAGE 10 V gives 4095.
    const auto code = static_cast<int>(std::nearbyint(std::abs(volts / Divider * 409.5)));
    // Three payload bytes: bank 0x01, the channel, and then the code high byte first.
    return Bytes({0x01, Channel}) + Word(code);
}

void ParseFocus(TCommandContext& Context) {
    // Channel 2, clamped to -120..-20 V.
    Context.Command.SendPacket = LensRequest(Context.Command, 2, -120, -20, LensDivider);
}

void ParseSourceVoltage(TCommandContext& Context) {
    // Channel 1, 0..10 V with divider 1, so 1 V is about 409.5 codes.
    Context.Command.SendPacket = LensRequest(Context.Command, 1, 0, 10, 1);
}

void ParseElectronEnergy(TCommandContext& Context) {
    // Channel 3, with the same range and divider as FOCUS.
    Context.Command.SendPacket = LensRequest(Context.Command, 3, -120, -20, LensDivider);
}

void ParseSourceCurrent(TCommandContext& Context) {
    // Channel 0, clamped to 0.1..5 V.
    Context.Command.SendPacket = LensRequest(Context.Command, 0, 0.1, 5, 1);
}

void ParseSemVoltage(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    // Clamped to 0..2500 V, so 2500 * 4095 stays well inside int.
    const int volts = std::clamp(command.ParamAsInteger(0), 0, 2500);
    command.Timeout = 5;
    // Integer arithmetic truncates: 1000 V gives 4095000 / 2500 = 1638.
    command.SendPacket = Bytes({0x02, 0x03}) + Word(volts * 4095 / 2500);
}

TReplyResult ReplySemVoltage(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    THeadState& head = Context.Head;
    // The head state records the parameter as given, and ToUnits later clamps it when aligning.
    head.SEMVoltage = Context.Command.ParamAsInteger(0);
    head.SemActive = head.SEMVoltage != 0;
    head.SEMChanged = true;
    // Readings after a SEM change go through temporary auto-settling.
    Context.Readings.TempAutoSettle();
    // Queues a raw electrometer read after this command, so a reading at the new voltage follows.
    Context.Commands.AddCommandAfter(QStringLiteral("READ ELECTROMETER_RAW"), &Context.Command);
    return rrDone;
}

void ParseUserDac(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    const int channel = command.ParamAsInteger(0);
    // Only channels 0..2 are accepted; anything else is refused while parsing.
    if (channel < 0 || channel > 2) {
        throw Exception(QStringLiteral("Channel must be 0, 1 or 2!"));
    }
    // The channel is kept on the command as well as in the payload.
    command.Channel = channel;
    command.Timeout = 5;
    command.SendPacket = Bytes({0x02, channel}) + Word(command.ParamAsWord(1));
}

// ---- Source ----

void ParseHighTension(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    // Anything but exactly one parameter is treated as empty text, which falls through to the
    // "Expected ON or OFF" error.
    const QString state = command.ParamCount == 1 ? Upper(command, 0) : QString();
    // The state is stored on the command for PrepareHighTension, as 1 for ON and 0 for everything
    // else.
    HighTensionOn(command) = state == QLatin1String("ON") ? 1 : 0;
    if (state == QLatin1String("ON")) {
        // Only ON carries a payload byte; OFF leaves SendPacket empty.
        command.SendPacket = Bytes({0x01});
    } else if (state != QLatin1String("OFF")) {
        throw Exception(QStringLiteral("Expected ON or OFF"));
    }
}

TPrepareResult PrepareHighTension(TCommandContext& Context) {
    const bool off = HighTensionOn(Context.Command) == 0;
    // Turning the HT off while emission is on first has SET EMISSION 0 0 run, and only on the
    // first stage, so the filament goes out before the high tension.
    if (off && Context.Command.Stage == 0 && Context.Head.EmissionIsOn) {
        return RunFirst(Context, {QStringLiteral("SET EMISSION 0 0")});
    }
    return prProceed;
}

void ParseEmission(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    if (command.ParamCount > 0 &&
        command.slParams.at(0).compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        command.slParams[0] = QStringLiteral("0");
        command.slParams.append(QStringLiteral("0"));
        command.ParamCount = static_cast<int>(command.slParams.size());
    }
    // The two values are kept on the command for the prepare and reply stages.
    EmissionFilament(command) = command.ParamAsInteger(0);
    EmissionLimit(command) = command.ParamAsInteger(1);
    // Longer timeout than the other SET rows.
    command.Timeout = 70;
    // Two payload bytes: filament, then emission limit.
    command.SendPacket = Bytes({EmissionFilament(command), EmissionLimit(command)});
}

TPrepareResult EmissionRefused(TCommandContext& Context, const QString& Error) {
    // The error text goes into both Error and the response, prefixed with '!', and prFail ends the
    // command there.
    Context.Command.Error = Error;
    Context.Command.SetResponse(u'!' + Error);
    return prFail;
}

TPrepareResult PrepareEmission(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    const int filament = EmissionFilament(command);
    const int limit = EmissionLimit(command);
    // Stage 0 queues the checks that must run before the decision below. Turning on reads
    // interlock (protocol 2 and up) and temperature; turning off lowers DACs and SEM first.
    if (command.Stage == 0) {
        if (filament != 0 && limit != 0) {
            QStringList first;
            if (Context.Head.Protocol >= 2) {
                first.append(QStringLiteral("READ INTERLOCK"));
            }
            first.append(QStringLiteral("READ TEMP"));
            return RunFirst(Context, first);
        }
        // Off: quadrupole and multiplier down before the filament goes out.
        return RunFirst(Context, {QStringLiteral("SET DACS 0 2000"), QStringLiteral("SET SEM_VOLTAGE 0")});
    }
    // The later stages only check when switching on, and off always proceeds.
    if (filament >= 1 && limit >= 1) {
        // Uses the temperature that the READ TEMP queued at stage 0 left in the head state; above
        // 50 refuses the command.
        Context.Head.HighTemperature = Context.Head.Temperature > 50;
        if (Context.Head.HighTemperature) {
            return EmissionRefused(Context, QStringLiteral("High temperature"));
        }
        THeadState& head = Context.Head;
        // A test is due if none has run, or the last one failed more than ten seconds ago, so a
        // failure is not retried on every attempt.
        const bool testDue = head.RFTestStatus == rstsUnknown ||
                             (head.RFTestStatus == rstsFailed && Now() - head.RFTestTime > TenSeconds);
        if (Context.Engine.UseRFTest() && !Context.Engine.VirtualMode() && testDue && command.Stage == 1) {
            // Not as a child: a failed test must not fail this command with its own text, the
            // verdict below answers it.
            Context.Commands.AddCommandBefore(QStringLiteral("READ RF_TEST"), &command);
            // The stage advances so the next pass skips straight to the verdict instead of queuing
            // another test.
            ++command.Stage;
            return prRestart;
        }
        // After a test has run, anything but an OK status refuses emission and names the RF
        // frequency in the text.
        if (Context.Engine.UseRFTest() && !Context.Engine.VirtualMode() && head.RFTestStatus != rstsOK) {
            return EmissionRefused(Context,
                                   Format(QStringLiteral("RF test failed at %0.2fHz"), {head.RFFrequency}));
        }
    }
    return prProceed;
}

TReplyResult ReplyEmission(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    TVexoCommand& command = Context.Command;
    THeadState& head = Context.Head;
    // Emission counts as on only when filament and limit are both at least 1.
    head.EmissionIsOn = EmissionFilament(command) >= 1 && EmissionLimit(command) >= 1;
    if (head.EmissionIsOn) {
        head.Filament = EmissionFilament(command);
        Context.Log.Log(QStringLiteral("Emission on"));
        // Queues a filament monitor read after this command once emission is on.
        Context.Commands.AddCommandAfter(QStringLiteral("READ FIL_MONITOR"), &command);
    } else {
        Context.Log.Log(QStringLiteral("Emission off"));
    }
    return rrDone;
}

void ParseDegas(TCommandContext& Context) {
    // Refused at parse time when degas is disabled, before anything is sent.
    if (!Context.Head.DegasEnabled) {
        throw Exception(QStringLiteral("Degas disabled, sorry"));
    }
    Context.Command.SendPacket = Bytes({Context.Command.ParamAsAnsiCharInt(0)});
}

TReplyResult ReplyDegas(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    // Only parameter 1 counts as degassing. Any other value ends degas and also marks emission
    // off.
    const bool degassing = Context.Command.ParamAsInteger(0) == 1;
    Context.Head.InDegas = degassing;
    if (!degassing) {
        Context.Head.EmissionIsOn = false;
    }
    return rrDone;
}

// ---- Electrometer ----

struct TGainCode {
    // Keyword as the client writes it, matched against the upper-cased parameter.
    const char* Text;
    TAmpGain Gain;
    // Byte sent to the head for this gain.
    int Code;
};

constexpr TGainCode GainCodes[] = {
    {"100G", ag100G, 1},
    {"10G", ag10G, 2},
    {"1G", ag1G, 3},
    {"100M", ag100M, 4},
};

void ParseAmpGain(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    const QString text = Upper(command, 0);
    // Linear search of the four-entry table; an unknown text throws before a packet is built.
    const auto* gain = std::find_if(std::begin(GainCodes), std::end(GainCodes),
                                    [&](const TGainCode& g) { return text == QLatin1String(g.Text); });
    if (gain == std::end(GainCodes)) {
        throw Exception(QStringLiteral("SET AmpGain, unknown parameter"));
    }
    // The chosen gain rides on the command until the reply stores it as CurrentGain.
    GainSet(command) = gain->Gain;
    // The optional second parameter becomes the delay after the command.
    command.PostDelay = command.ParamAsInteger(1, false);
    command.SendPacket = Bytes({gain->Code});
}

TReplyResult ReplyAmpGain(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    Context.Head.CurrentGain = static_cast<TAmpGain>(GainSet(Context.Command));
    // Dropping the current floor makes it stale-proof; the old one belonged to the previous gain.
    Context.NoiseFloors.CurrentFloor = nullptr;
    Context.Readings.TempAutoSettle();
    return rrDone;
}

struct TBandwidthCode {
    int Hertz;
    int Code;
};

// Exact rates only: a rate not listed here, such as 200 Hz, is sent as code 8.
constexpr TBandwidthCode BandwidthCodes[] = {
    {1000, 0}, {500, 1}, {250, 2}, {100, 3}, {60, 4}, {50, 5}, {20, 6}, {10, 7},
};
constexpr int OtherBandwidthCode = 8;

void ParseAmpBandwidth(TCommandContext& Context) {
    const int hertz = Context.Command.ParamAsInteger(0);
    const auto* entry = std::find_if(std::begin(BandwidthCodes), std::end(BandwidthCodes),
                                     [hertz](const TBandwidthCode& b) { return b.Hertz == hertz; });
    Context.Command.SendPacket =
        Bytes({entry == std::end(BandwidthCodes) ? OtherBandwidthCode : entry->Code});
}

TPrepareResult PrepareAmpBandwidth(TCommandContext& Context) {
    // Looks up the floor with the gain and sample rate in effect before this command, since the
    // reply has not yet stored the new rate.
    Context.NoiseFloors.FindNoiseFloor(Context.Head.CurrentGain, Context.Head.CurrentSampleRate,
                                       Context.Engine.VirtualMode(), Context.Log);
    return prProceed;
}

TReplyResult ReplyAmpBandwidth(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    THeadState& head = Context.Head;
    // The new rate is stored only once the reply comes back, and the floor is dropped so that it
    // is looked up again.
    head.CurrentSampleRate = Context.Command.ParamAsInteger(0);
    Context.NoiseFloors.CurrentFloor = nullptr;
    head.SampleRateChanged = true;
    return rrDone;
}

void ParseAdcInput(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    command.SendPacket = Bytes({command.ParamAsAnsiCharInt(0)});
    command.Timeout = 10;
    // The virtual instrument gets no flushing reads.
    if (!Context.Engine.VirtualMode()) {
        // The converter's first conversions after switching still carry the old input.
        for (int i = 0; i < 5; ++i) {
            // Five raw reads are queued after the switch. NoProcessing keeps their results out of
            // the readings, and AutoRange is off so they change no gain.
            TVexoCommand* flush = Context.Commands.AddCommandAfter(opReadADC, &command);
            flush->NoProcessing = true;
            flush->AutoRange = false;
        }
    }
}

TReplyResult ReplyAdcInput(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    // ToUnits converts only input 0; any other input is reported raw.
    Context.Readings.ADCInput = Context.Command.ParamAsInteger(0);
    return rrDone;
}

void ParseAveraging(TCommandContext& Context) {
    // Only reads the parameter at parse time; the value is applied in the reply.
    Context.Command.ParamAsInteger(0);
}

TReplyResult ReplyAveraging(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    // Zero or negative values are raised to 1.
    Context.Readings.SetAveraging(std::max(Context.Command.ParamAsInteger(0), 1));
    return rrDone;
}

void ParseSettlingTime(TCommandContext& Context) {
    // Only reads the two parameters at parse time; the values are applied in the reply.
    Context.Command.ParamAsDouble(0);
    Context.Command.ParamAsDouble(1);
}

TReplyResult ReplySettlingTime(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    TVexoCommand& command = Context.Command;
    Context.Head.SetMassDelay = command.ParamAsDouble(0);
    Context.Head.MinMassChange = command.ParamAsDouble(1);
    // The optional third parameter switches auto-settling on when it reads "auto" in any case. Any
    // other text, or none, switches it off.
    Context.Readings.AutoSettling = command.ParamAsString(2, false).toLower() == QLatin1String("auto");
    return rrDone;
}

TReplyResult ReplyTempAutoSettling(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    Context.Readings.TempAutoSettle();
    return rrDone;
}

void ParsePrecision(TCommandContext& Context) {
    // The digits count becomes a format string, for example 4 gives "%0.4e".
    const QString format = Format(QStringLiteral("%%0.%de"), {Context.Command.ParamAsInteger(0)});
    // A format the readings could not be written with is refused here, not at every reading.
    Format(format, {1.0});
}

TReplyResult ReplyPrecision(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    // The format is rebuilt here rather than carried from the parse, and it is what scan lines are
    // written with.
    Context.Head.ReadingFormat = Format(QStringLiteral("%%0.%de"), {Context.Command.ParamAsInteger(0)});
    return rrDone;
}

// A name chosen from a list of texts (any case); nothing when the text is none of them.
template <typename T, size_t N>
const T* Chosen(const TVexoCommand& Command, const std::pair<const char*, T> (&Choices)[N]) {
    // The parameter is read as optional here, and is upper-cased so that the table names match in
    // any case.
    const QString text = Command.ParamAsString(0, false).toUpper();
    for (const auto& [name, value] : Choices) {
        if (text == QLatin1String(name)) {
            // Points into the constexpr table, so the pointer stays valid after the call.
            return &value;
        }
    }
    return nullptr;
}

constexpr std::pair<const char*, TUnits> UnitNames[] = {
    {"VOLTS", uVolts}, {"PERCENTAGE", uPercentage}, {"PRESSURE", uPressure}, {"AMPS", uAmps}, {"RAW", uRaw},
};

TReplyResult ReplyUnits(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    // An unknown name leaves the units as they were.
    if (const TUnits* units = Chosen(Context.Command, UnitNames)) {
        Context.Head.Units = *units;
    }
    return rrDone;
}

constexpr std::pair<const char*, TFloorsType> FloorsTypeNames[] = {
    {"MAX", TFloorsType::ftMax},
    {"MIN", TFloorsType::ftMin},
    {"AVG", TFloorsType::ftAverage},
    {"NONE", TFloorsType::ftNone},
};

TReplyResult ReplyFloorsType(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    // An unknown name leaves the floors type unchanged.
    if (const TFloorsType* type = Chosen(Context.Command, FloorsTypeNames)) {
        Context.NoiseFloors.FloorsType = *type;
    }
    return rrDone;
}

constexpr std::pair<const char*, TDacMode> DacModeNames[] = {
    {"INSTRUMENT", dmInstrument},
    {"SERVER", dmServer},
    {"TABLE", dmTable},
};

TReplyResult ReplyDacMode(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    const TDacMode* mode = Chosen(Context.Command, DacModeNames);
    // Unlike units and floors type, an unknown name is not ignored: it sets dmNone.
    Context.MassControl.DacMode = mode ? *mode : dmNone;
    return rrDone;
}

void ParsePressureAlignment(TCommandContext& Context) {
    // Without parameters nothing is read, and the reply falls back to the defaults.
    if (Context.Command.ParamCount > 0) {
        Context.Command.ParamAsDouble(0);
        Context.Command.ParamAsDouble(1);
    }
}

TReplyResult ReplyPressureAlignment(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    const TVexoCommand& command = Context.Command;
    THeadState& head = Context.Head;
    // No parameters reset the alignment to multiplier 1 and offset 0, which make pressure equal to
    // the aligned value in ToUnits.
    head.PressureMultiplier = command.ParamCount > 0 ? command.ParamAsDouble(0) : 1;
    head.PressureOffset = command.ParamCount > 0 ? command.ParamAsDouble(1) : 0;
    return rrDone;
}

// A text the table does not take leaves it empty or holding the records before the fault;
// the command is answered "OK" all the same, as the client has always been told.
void ReplaceGainAlignment(TCommandContext& Context, const QString& Text) {
    // The text is kept in the head state as well as loaded into the alignment table ToUnits uses.
    Context.Head.GainAlignment = Text;
    Context.GainAlignment.SetAsString(Text);
}

TReplyResult ReplyGainAlignment(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    // Empty text leaves the current alignment in place.
    if (!Context.Command.OriginalParams.isEmpty()) {
        ReplaceGainAlignment(Context, Context.Command.OriginalParams);
    }
    return rrDone;
}

TReplyResult ReplyGainDspAlignment(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    // Unlike GAIN_ALIGNMENT, empty text is passed on too.
    ReplaceGainAlignment(Context, Context.Command.OriginalParams);
    return rrDone;
}

// ---- Quadrupole ----

void ParseRFFrequency(TCommandContext& Context) {
    const double megahertz = Context.Command.ParamAsDouble(0);
    // Scales MHz to a 32-bit fraction of 25 MHz: 10 MHz gives trunc(10 * 4294967295 / 25) =
    // 1717986918 = 0x66666666.
    const double scaled = std::trunc(megahertz * 4294967295.0 / 25.0);
    // The head takes the low 32 bits of the word, as an out-of-range frequency has always sent.
    const auto word =
        static_cast<quint32>(static_cast<quint64>(static_cast<qint64>(std::clamp(scaled, -9.2e18, 9.2e18))));
    // Sent as two words, high first, so 0x66666666 goes out as 0x66 0x66 0x66 0x66.
    Context.Command.SendPacket = Word(int(word >> 16)) + Word(int(word & 0xFFFF));
}

TReplyResult ReplyRFFrequency(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    Context.Head.RFFrequency = Context.Command.ParamAsDouble(0);
    return rrDone;
}

void ParseRFGain(TCommandContext& Context) {
    const QString level = Upper(Context.Command, 0);
    // Only "1" or "HIGH" selects high gain (code 0x00); every other text selects low (0x01).
    const bool high = level == QLatin1String("1") || level == QLatin1String("HIGH");
    RFGainCode(Context.Command) = high ? 0x00 : 0x01;
    Context.Command.SendPacket = Bytes({RFGainCode(Context.Command)});
}

TReplyResult ReplyRFGain(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    // The reply derives RFGainLow from the code sent, and flags the change.
    Context.Head.RFGainLow = RFGainCode(Context.Command) == 0x01;
    Context.Head.RFGainChanged = true;
    return rrDone;
}

void ParseDac(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    // A percentage parameter is scaled to 0..65535; otherwise the integer is taken as it is.
    // Either way a value outside 0..65535 throws.
    const int value =
        command.ParamIsPercentage(1) ? command.ParamAsPercentage(1, 65535) : command.ParamAsInteger(1);
    if (value < 0 || value > 65535) {
        throw Exception(QStringLiteral("Parameter value \"%1\" is not a valid 2-byte number!")
                            .arg(command.ParamAsString(1)));
    }
    // The word is kept on the command for the reply.
    DacWord(command) = value;
    // Payload: DAC number byte, then the word high first.
    command.SendPacket = Bytes({command.ParamAsAnsiCharInt(0)}) + Word(value);
}

TReplyResult ReplyDac(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    // Only DAC 2's word is recorded, as the DC intercept.
    if (Context.Command.ParamAsInteger(0) == 2) {
        Context.MassControl.DCIntercept = DacWord(Context.Command);
    }
    return rrDone;
}

void ParseEcuResolution(TCommandContext& Context) {
    // Reads all eight required parameters and the optional ninth at parse time; the values are
    // applied in the reply.
    for (int i = 0; i < 8; ++i) {
        Context.Command.ParamAsDouble(i);
    }
    Context.Command.ParamAsInteger(8, false);
}

TReplyResult ReplyEcuResolution(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    const TVexoCommand& command = Context.Command;
    TMassControl& mass = Context.MassControl;
    mass.MassMult = command.ParamAsDouble(0);
    mass.MassOffset = command.ParamAsDouble(1);
    mass.LowMassMult = command.ParamAsDouble(2);
    mass.LowMassOffset = command.ParamAsDouble(3);
    // The changeover is stored 0.00001 below the given value.
    mass.LowMassChangeover = command.ParamAsDouble(4) - 0.00001;
    // Low and full DC multipliers share one parameter, and so do the two offsets below.
    mass.LowDCMult = mass.FullDCMult = command.ParamAsDouble(5);
    mass.LowDCOffset = mass.FullDCOffset = command.ParamAsDouble(6);
    mass.PoleBias = command.ParamAsDouble(7);
    // The DC intercept changes only when a ninth parameter is given.
    if (command.ParamCount >= 9) {
        mass.DCIntercept = command.ParamAsInteger(8);
    }
    // A new mass scale: centres found on the old one are no longer where the peaks are.
    Context.AutoCenteredMasses.Clear();
    return rrDone;
}

void ParseRFOnly(TCommandContext& Context) {
    Context.Command.ParamAsInteger(0);
}

TReplyResult ReplyRFOnly(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    // Only 1 switches RF-only on; any other value switches it off.
    Context.MassControl.RF_Only = Context.Command.ParamAsInteger(0) == 1;
    return rrDone;
}

void ParseRFTemperature(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    // Nine payload bytes: one byte, then four words high first.
    QByteArray params = Bytes({command.ParamAsAnsiCharInt(0)});
    for (int i = 1; i <= 4; ++i) {
        params += Word(command.ParamAsWord(i));
    }
    command.SendPacket = params;
}

TPrepareResult PrepareRFTemperature(TCommandContext& Context) {
    // Heads below protocol 7 are answered "OK" at once.
    if (Context.Head.Protocol < 7) {
        Context.Command.Finished(QStringLiteral("OK"));
    }
    return prProceed;
}

void ParseTurboGainDecimation(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    // Limited bounds the three values before they are stored on the command.
    const TTurboGainDecimation tgd = TTurboGainDecimation::Limited(
        command.ParamAsInteger(0), command.ParamAsInteger(1), command.ParamAsInteger(2));
    command.TGD = std::make_unique<TTurboGainDecimation>(tgd);
    command.Timeout = 20;
    if (Context.Head.Protocol >= 7) {
        // Protocol 7 and up: turbo byte, gain byte, then decimation as a word.
        command.SendPacket = Bytes({tgd.Turbo, tgd.Gain}) + Word(tgd.Decimation);
        return;
    }
    // Older heads take the setting as three converter registers from address 5.
    command.VexoCommandType = opWrite3Registers;
    command.SendPacket =
        Bytes({0x05, (tgd.Gain * 4) | 0x20, (tgd.Decimation >> 8) | (tgd.Turbo * 32), tgd.Decimation & 0xFF});
    for (int i = 0; i < 3; ++i) {
        // Three flushing raw reads follow the register write; NoProcessing discards their results.
        Context.Commands.AddCommandAfter(opReadADC, &command)->NoProcessing = true;
    }
}

TPrepareResult PrepareTurboGainDecimation(TCommandContext& Context) {
    // On protocol 7 and up, a setting equal to the present one is logged and answered "OK" at
    // once.
    if (Context.Head.Protocol >= 7 && Context.Head.CurrentTGD.SameAs(*Context.Command.TGD)) {
        Context.Log.Log(QStringLiteral("TGD already set"));
        Context.Command.Finished(QStringLiteral("OK"));
    }
    return prProceed;
}

TReplyResult ReplyTurboGainDecimation(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    // Only the TGD opcode records the setting; the register form of older heads leaves what the
    // engine knows of the converter as it was.
    if (Context.Command.VexoCommandType == opSetTGD) {
        Context.Head.CurrentTGD.Assign(*Context.Command.TGD);
        // A recorded TGD change clears SetCal.
        Context.Head.SetCal = false;
    }
    return rrDone;
}

// ---- Inlet, outputs, registers, clock ----

void ParseByte(TCommandContext& Context) {
    // Shared by one-byte rows: the first parameter as the only payload byte.
    Context.Command.SendPacket = Bytes({Context.Command.ParamAsAnsiCharInt(0)});
}

void ParseStream(TCommandContext& Context) {
    ParseByte(Context);
    // The valves need a second to settle before anything is measured.
    Context.Command.PostDelay = 1000;
}

void ParsePumps(TCommandContext& Context) {
    ParseByte(Context);
    // PUMPS takes its post delay from the second parameter.
    Context.Command.PostDelay = Context.Command.ParamAsInteger(1);
}

void ParseStreamsPumps(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    const int streams = command.ParamAsInteger(0);
    const int pumps = command.ParamAsInteger(1);
    // The third byte is 0 when exactly two parameters are given.
    const int third = command.ParamCount == 2 ? 0 : command.ParamAsInteger(2);
    // Streams go in the high nibble and pumps in the low: streams 3 and pumps 5 give 0x35.
    command.SendPacket = Bytes({(streams << 4) | (pumps & 0x0F), third});
}

TPrepareResult PrepareProtocol8(TCommandContext& Context) {
    // Heads below protocol 8 are finished with empty text.
    if (Context.Head.Protocol < 8) {
        Context.Command.Finished(QString());
    }
    return prProceed;
}

void ParseSerialBusSpeed(TCommandContext& Context) {
    // Speeds above 2 are sent as 2.
    Context.Command.SendPacket = Bytes({std::min(Context.Command.ParamAsInteger(0), 2)});
}

void ParseOutput(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    // Only the first two parameters go in this packet.
    command.SendPacket = Bytes({command.ParamAsAnsiCharInt(0), command.ParamAsAnsiCharInt(1)});
    // Every further pair becomes its own SET OUTPUT command queued after this one; an odd last
    // parameter is queued alone.
    for (int i = 2; i < command.ParamCount; i += 2) {
        QString pair = command.slParams.at(i);
        if (i + 1 < command.ParamCount) {
            pair += u' ' + command.slParams.at(i + 1);
        }
        Context.Commands.AddCommandAfter(QStringLiteral("SET OUTPUT ") + pair, &command);
    }
}

TReplyResult ReplyOutput(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    Context.Log.Log(Format(QStringLiteral("OUTPUT: %d(%d)"),
                           {Context.Command.ParamAsInteger(0), Context.Command.ParamAsInteger(1)}));
    return rrDone;
}

void ParseRegister(TCommandContext& Context) {
    Context.Command.SendPacket =
        Bytes({Context.Command.ParamAsAnsiCharInt(0), Context.Command.ParamAsAnsiCharInt(1)});
}

void ParseThreeRegisters(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    command.SendPacket = Bytes({command.ParamAsAnsiCharInt(0), command.ParamAsAnsiCharInt(1),
                                command.ParamAsAnsiCharInt(2), command.ParamAsAnsiCharInt(3)});
}

void ParseRegisters(TCommandContext& Context) {
    for (const QString& parameter : Context.Command.slParams) {
        const qsizetype equals = parameter.indexOf(u'=');
        // Only "address=value" entries with text before the '=' are turned into SET REGISTER
        // commands; all others are skipped.
        if (equals > 0) {
            Context.Commands.AddCommandAfter(
                QStringLiteral("SET REGISTER %1 %2").arg(parameter.left(equals), parameter.mid(equals + 1)),
                &Context.Command);
        }
    }
}

void ParseDateTime(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    int values[6];
    for (int i = 0; i < 6; ++i) {
        values[i] = command.ParamAsInteger(i);
    }
    // Parameters come as year, month, day, hour, minute, second.
    const auto [year, month, day, hour, minute, second] = values;
    // The weekday is computed from the date, not taken from the client.
    const int weekday = DayOfWeek(EncodeDate(year, month, day));
    command.SendPacket.clear();
    // Each field is sent as BCD, for example 45 minutes as 0x45. The year is sent as its offset
    // from 2000.
    for (const int value : {hour, minute, second, year - 2000, month, day}) {
        command.SendPacket.append(static_cast<char>(IntToBinaryCodedDecimal(value)));
    }
    command.SendPacket.append(static_cast<char>(weekday));
}

void ParseCustom(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    // The first parameter is the opcode, and it also stays as the first payload byte.
    command.VexoCommandType = command.ParamAsAnsiCharInt(0);
    command.SendPacket.clear();
    for (int i = 0; i < command.ParamCount; ++i) {
        command.SendPacket.append(static_cast<char>(command.ParamAsAnsiCharInt(i)));
    }
    // Custom requests get the longest timeout here.
    command.Timeout = 100;
}

// One row per SET keyword. EMISSION and EMMISSION share the same handlers, and rows without
// handlers carry only their code.
constexpr TCommandRow Rows[] = {
    {cfSet, "FOCUS", ecSetFocus, opSet12BitDAC, ParseFocus},
    {cfSet, "SOURCE_VOLTAGE", ecSetSourceVoltage, opSet12BitDAC, ParseSourceVoltage},
    {cfSet, "EENERGY", ecSetElectronEnergy, opSet12BitDAC, ParseElectronEnergy},
    {cfSet, "SOURCE_CURRENT", ecSetSourceCurrent, opSet12BitDAC, ParseSourceCurrent},
    {cfSet, "HT", opSetHT, -1, ParseHighTension, PrepareHighTension},
    {cfSet, "MASS", opSetMass, -1, TMassControl::ParseSetMass, TMassControl::PrepareSetMass,
     TMassControl::ReplySetMass},
    {cfSet, "AMP_GAIN", opSetGain, -1, ParseAmpGain, nullptr, ReplyAmpGain},
    {cfSet, "AMP_BANDWIDTH", opSetBandwidth, -1, ParseAmpBandwidth, PrepareAmpBandwidth, ReplyAmpBandwidth},
    {cfSet, "FORCE_CONTROL_SHUTDOWN", ecForceControlShutdown},
    {cfSet, "AUTORANGE", ecAutoRange},
    {cfSet, "RF_FREQ", opSetRFFreq, -1, ParseRFFrequency, nullptr, ReplyRFFrequency},
    {cfSet, "EMISSION", opSetEmission, -1, ParseEmission, PrepareEmission, ReplyEmission},
    {cfSet, "EMMISSION", opSetEmission, -1, ParseEmission, PrepareEmission, ReplyEmission},
    {cfSet, "SETTLING_TIME", ecSetSettlingTime, -1, ParseSettlingTime, nullptr, ReplySettlingTime},
    {cfSet, "UNITS", ecSetUnits, -1, nullptr, nullptr, ReplyUnits},
    {cfSet, "STREAM", opSetStreams, -1, ParseStream},
    {cfSet, "PUMPS", opSetPumps, -1, ParsePumps},
    {cfSet, "VACUUM_PUMP", opSetVacuumPump, -1, ParseByte},
    {cfSet, "ECU_RESOLUTION", ecSetEcuResolution, -1, ParseEcuResolution, nullptr, ReplyEcuResolution},
    {cfSet, "SEM_VOLTAGE", ecSetSemVoltage, opSet12BitDAC, ParseSemVoltage, nullptr, ReplySemVoltage},
    {cfSet, "AVERAGING", ecSetAveraging, -1, ParseAveraging, nullptr, ReplyAveraging},
    {cfSet, "FLOORS_TYPE", ecSetFloorsType, -1, nullptr, nullptr, ReplyFloorsType},
    {cfSet, "OUTPUT", opSetOutput, -1, ParseOutput, nullptr, ReplyOutput},
    {cfSet, "DATETIME", opSetTime, -1, ParseDateTime},
    {cfSet, "GAIN_ALIGNMENT", ecSetGainAlignment, -1, nullptr, nullptr, ReplyGainAlignment},
    {cfSet, "PRECISION", ecSetPrecision, -1, ParsePrecision, nullptr, ReplyPrecision},
    {cfSet, "DACMODE", ecSetDacMode, -1, nullptr, nullptr, ReplyDacMode},
    {cfSet, "PRESSURE_ALIGNMENT", ecSetPressureAlignment, -1, ParsePressureAlignment, nullptr,
     ReplyPressureAlignment},
    {cfSet, "DACS", opSetAllDacs, -1, TMassControl::ParseDacWords, TMassControl::PrepareSetDacs,
     TMassControl::ReplySetDacs},
    {cfSet, "DAC_ALIGNMENT", ecSetDacAlignment, -1, nullptr, nullptr, TMassControl::ReplyDacAlignment},
    {cfSet, "ADC_INPUT", opSetADCInput, -1, ParseAdcInput, nullptr, ReplyAdcInput},
    {cfSet, "RF_GAIN", opSetRFGain, -1, ParseRFGain, nullptr, ReplyRFGain},
    {cfSet, "REGISTER", opWriteRegister, -1, ParseRegister},
    {cfSet, "FILE", ecWriteFile, -1, filestore::ParseWriteFile, filestore::Prepare},
    {cfSet, "CLIENT_TYPE", ecSetClientType},
    {cfSet, "DC_ALIGNMENT", ecSetDcAlignment, -1, nullptr, nullptr, TMassControl::ReplyDcAlignment},
    {cfSet, "SECTOR", ecWriteSector, -1, filestore::ParseWriteSector, filestore::Prepare},
    {cfSet, "SECTOR_SEGMENT", ecWriteSectorSegment, opWriteMemBlock, filestore::ParseWriteSectorSegment,
     filestore::Prepare, filestore::Reply},
    {cfSet, "DEGAS", opSetDegas, -1, ParseDegas, nullptr, ReplyDegas},
    {cfSet, "SCRIPT_START", ecScriptStart},
    {cfSet, "SCRIPT_END", ecScriptEnd},
    {cfSet, "REGISTERS", ecSetRegisters, -1, ParseRegisters},
    {cfSet, "3REGISTERS", opWrite3Registers, -1, ParseThreeRegisters},
    {cfSet, "RF_ONLY", ecSetRFOnly, -1, ParseRFOnly, nullptr, ReplyRFOnly},
    {cfSet, "DAC", opSetDac, -1, ParseDac, nullptr, ReplyDac},
    {cfSet, "TEMP_AUTO_SETTLING", ecTempAutoSettling, -1, nullptr, nullptr, ReplyTempAutoSettling},
    {cfSet, "RF_TEMP", opSetRFTemp, -1, ParseRFTemperature, PrepareRFTemperature},
    {cfSet, "TGD", opSetTGD, -1, ParseTurboGainDecimation, PrepareTurboGainDecimation,
     ReplyTurboGainDecimation},
    {cfSet, "CUSTOM", ecSetCustom, -1, ParseCustom},
    {cfSet, "GAIN_DSP_ALIGNMENT", ecSetGainDspAlignment, -1, nullptr, nullptr, ReplyGainDspAlignment},
    {cfSet, "STREAMS_PUMPS", opSetStreamsPumps, -1, ParseStreamsPumps, PrepareProtocol8},
    {cfSet, "SERIAL_BUS_SPEED", opSetSerialBusSpeed, -1, ParseSerialBusSpeed, PrepareProtocol8},
    {cfSet, "USER_DAC", ecSetUserDac, opSet12BitDAC, ParseUserDac},
};

}  // namespace

std::span<const TCommandRow> SetCommandRows() {
    // A span over the static table, valid for the life of the program.
    return Rows;
}

}  // namespace vexo
