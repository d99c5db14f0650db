// What the virtual instrument answers, command by command. The command's own preparation has
// run as for a head (it may have put other commands in front, or finished the command); the
// answer below then takes the place of the head's reply and of the work done after it, so a
// command not in the table ("hal>" lines, SET AVERAGING, SET PRECISION ...) is "OK" and changes
// nothing.
//
//   READ SOFTVER             the program's version, CR LF, "(Virtual Mode)"
//   raw read, read-and-set   a simulated raw reading joins the readings
//   SET AMP_BANDWIDTH, GAIN  the (noise-free) virtual floor becomes the current one
//   READ EMISSION            "ON 0.682666666666667 <filament>" or "OFF 0 0"
//   SET EMISSION             on when filament and current limit are both above 0
//   READ FILAMENT_TEST       "failed" one time in five
//   READ INTERLOCK, ID, TEMP "1", "VIRTUAL", "23.456"
//   READ DATE, TIME          the computer's clock, in the local format
//   SET RF_GAIN, SET MASS, READ ADC_SET_MASS   the RF range, the mass
//   SET ADC_INPUT            the input is remembered, as after a head's reply
//   file table, DIR, DETAILED_DIR, FILE        one file, "settings\settings.xml" = virtual.xml
//   alignment, units and resolution SETs       as on a head
//   READ FLOORS              the floors reply for the virtual floor
//   READ ELECTROMETER, ELECTROMETER_VOLTAGE, ELECTROMETER_RAW, FIL_MONITOR   simulated
//   ASCAN, scan step, block  the scan of the analogue scan commands, each point simulated
#include <algorithm>

#include "engine/CommandCodes.h"
#include "engine/CommandSlots.h"
#include "engine/ElectrometerReadings.h"
#include "engine/MassControl.h"
#include "engine/NoiseFloors.h"
#include "engine/VexoCommands.h"
#include "engine/VirtualInstrument.h"
#include "engine/vexoFAT.h"
#include "foundation/DateTimeText.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/NumberFormats.h"

namespace {

using namespace vexo;

// The full scale of the converter the voltage reading is worked out from.
constexpr double FullScale = 16777215;
constexpr double VoltsSpan = 20;
// What the emission reads while it is on: the current (mA) a head reports for the code 2304,
// (2304 - 2048) / 375.
constexpr double EmissionOnValue = 256.0 / 375.0;
constexpr double FilamentTestFailures = 0.2;
// The one file the virtual store holds, and the size its directory shows.
const QString StoredFile = QStringLiteral("settings\\settings.xml");
const QString StoredFileName = QStringLiteral("settings.xml");
constexpr int DetailedDirSize = 1234;

struct TVirtualContext {
    TVirtualInstrument& Virtual;
    TCommandContext& Context;
    int Code;  // the command's code before its preparation
    THeadState& Head() const { return Context.Head; }
    TVexoCommand& Command() const { return Context.Command; }

    // A simulated raw reading where the filter is, swinging while a leak scan runs.
    double RawReading() const {
        return Virtual.SimulatedRawReading(Context.MassControl.LastMass,
                                           VirtualLeakScanRunning(Context.Head, Context.Commands));
    }
};

using TAnswerStep = void (*)(TVirtualContext& V, QString& Reply);

QString Reading(const THeadState& Head, double Value) {
    return Format(Head.ReadingFormat, {Value});
}

void SoftwareVersion(TVirtualContext&, QString& Reply) {
    Reply = FileVersionText() + QStringLiteral("\r\n(Virtual Mode)");
}

void RawRead(TVirtualContext& V, QString&) {
    const double value = V.RawReading();
    V.Context.Readings.Add(value);
    V.Head().PrevRawRead = V.Head().LastRawRead;
    V.Head().LastRawRead = value;
}

void LookUpFloor(TVirtualContext& V, QString&) {
    V.Context.NoiseFloors.FindCurrentFloor(V.Head(), V.Context.Engine.VirtualMode(), V.Context.Log);
}

void ReadEmission(TVirtualContext& V, QString& Reply) {
    const THeadState& head = V.Head();
    Reply = head.EmissionIsOn ? QStringLiteral("ON ") + TransportFloatToStr(EmissionOnValue) + u' ' +
                                    QString::number(head.Filament)
                              : QStringLiteral("OFF 0 0");
}

void SetEmission(TVirtualContext& V, QString&) {
    V.Head().EmissionIsOn = EmissionFilament(V.Command()) > 0 && EmissionLimit(V.Command()) > 0;
}

void FilamentTest(TVirtualContext& V, QString& Reply) {
    Reply = V.Virtual.Random() < FilamentTestFailures ? QStringLiteral("failed") : QStringLiteral("OK");
}

void Interlock(TVirtualContext&, QString& Reply) {
    Reply = QStringLiteral("1");
}

void SetRFGain(TVirtualContext& V, QString&) {
    V.Head().RFGainLow = RFGainCode(V.Command()) == 0x01;
}

void SetMass(TVirtualContext& V, QString&) {
    V.Context.MassControl.LastMass = V.Command().Mass;
}

void Identity(TVirtualContext&, QString& Reply) {
    Reply = QStringLiteral("VIRTUAL");
}

void Temperature(TVirtualContext&, QString& Reply) {
    Reply = QStringLiteral("23.456");
}

void ClockDate(TVirtualContext&, QString& Reply) {
    Reply = DateToStr(Now(), LocalFormat());
}

void ClockTime(TVirtualContext&, QString& Reply) {
    Reply = TimeToStr(Now(), LocalFormat());
}

void FileTable(TVirtualContext& V, QString&) {
    TFat& fat = *V.Head().FAT;
    fat.Clear();
    auto* entry = new TFatEntry;
    entry->FileName = StoredFile;
    entry->FirstSector = 0;
    entry->FileSize = 1;
    entry->DateTime = Now();
    entry->Complete = true;
    fat.Add(entry);
    fat.State = fsLoaded;
}

void Directory(TVirtualContext&, QString& Reply) {
    Reply = StoredFileName;
}

void DetailedDirectory(TVirtualContext&, QString& Reply) {
    Reply = StoredFileName + u';' + QString::number(DetailedDirSize) + u';' + TransportFloatToStr(Now());
}

void ReadFile(TVirtualContext& V, QString& Reply) {
    TVirtualInstrument& virt = V.Virtual;
    Reply = FileToStr(
        virt.LocateFile(virt.SettingsFileName, QString::fromLatin1(TVirtualInstrument::SettingsFile)));
}

// The engine keeps these settings whatever answers: the row's own reply work runs. The ADC input
// is among them: a reading re-selects the electrometer while the input is unknown, so an input
// never remembered would put a SET ADC_INPUT, and its paced turn, in front of every reading.
void AsOnAHead(TVirtualContext& V, QString& Reply) {
    const TCommandRow* row = CommandRowForCode(V.Code);
    if (row && row->Reply && row->Reply(V.Context, Reply) == rrFail) {
        throw Exception(V.Command().Response().isEmpty() ? QStringLiteral("failed") : V.Command().Response());
    }
}

// The preparation has worked the reply out (the floors reply, the scan's "Finished", the empty
// text of a block already sent).
void Prepared(TVirtualContext& V, QString& Reply) {
    Reply = V.Command().Response();
}

void Electrometer(TVirtualContext& V, QString& Reply) {
    Reply = Reading(V.Head(), V.Virtual.InUnits(V.Head().Units, V.RawReading()));
}

void ElectrometerVoltage(TVirtualContext& V, QString& Reply) {
    Reply = Reading(V.Head(), V.RawReading() / FullScale * VoltsSpan);
}

void ElectrometerRaw(TVirtualContext& V, QString& Reply) {
    Reply = Reading(V.Head(), V.RawReading());
}

void FilamentMonitor(TVirtualContext& V, QString& Reply) {
    Reply = V.Head().EmissionIsOn ? QStringLiteral("1.555") : QStringLiteral("0.001");
}

void AnalogueScan(TVirtualContext& V, QString& Reply) {
    V.Context.Commands.AScanStopped = V.Context.Commands.StopQueued();
    Reply = QStringLiteral("OK, starting scan");
}

struct TVirtualAnswer {
    int Code;
    TAnswerStep Answer;
};

constexpr TVirtualAnswer Answers[] = {
    {opReadVersion, SoftwareVersion},
    {opReadADC, RawRead},
    {opReadSetDacs, RawRead},
    {opSetBandwidth, LookUpFloor},
    {opSetGain, LookUpFloor},
    {opReadEmission, ReadEmission},
    {opSetEmission, SetEmission},
    {opFilamentTest, FilamentTest},
    {opReadInterlock, Interlock},
    {opSetRFGain, SetRFGain},
    {opSetADCInput, AsOnAHead},
    {opSetMass, SetMass},
    {opReadID, Identity},
    {opReadTemp, Temperature},
    {opReadDate, ClockDate},
    {opReadTime, ClockTime},
    {ecFatEnsure, FileTable},
    {ecReadFat, FileTable},
    {ecReadDir, Directory},
    {ecReadDetailedDir, DetailedDirectory},
    {ecReadFile, ReadFile},
    {ecReadAdcSetMass, SetMass},
    {ecSetGainAlignment, AsOnAHead},
    {ecSetDacAlignment, AsOnAHead},
    {ecSetUnits, AsOnAHead},
    {ecSetPressureAlignment, AsOnAHead},
    {ecSetGainDspAlignment, AsOnAHead},
    {ecSetEcuResolution, AsOnAHead},
    {ecReadFloors, Prepared},
    {ecReadElectrometer, Electrometer},
    {opReadFilMonitor, FilamentMonitor},
    {ecReadFilMonitorAdc, FilamentMonitor},
    {ecAnalogueScan, AnalogueScan},
    {ecScanStep, Prepared},
    {ecScanBlock, Prepared},
    {ecReadElectrometerVoltage, ElectrometerVoltage},
    {ecReadElectrometerRaw, ElectrometerRaw},
};

}  // namespace

QString TVirtualInstrument::Answer(TCommandContext& Context, int Code) {
    QString reply = QStringLiteral("OK");
    const auto* row = std::find_if(std::begin(Answers), std::end(Answers),
                                   [Code](const TVirtualAnswer& answer) { return answer.Code == Code; });
    if (row != std::end(Answers)) {
        TVirtualContext context{*this, Context, Code};
        row->Answer(context, reply);
    }
    return reply;
}
