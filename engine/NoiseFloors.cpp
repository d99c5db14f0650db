/*
 * Keeps one noise floor per pair of amplifier gain and sample rate, and serves READ FLOORS, the
 * floor measurement and CLEAR FLOORS from that list. READ FLOORS looks up the floor for the head's
 * present gain and rate. When there is none, it queues SET AMP_GAIN and the floor measurement
 * ahead of itself and restarts. The measurement stores the electrometer's maximum, final and
 * minimum readings through Add. CurrentFloor points either at a list item or, in virtual mode, at
 * VirtualFloor; ClearFloors and ForgetCurrentFloor reset it together with the list.
 */
#include "engine/NoiseFloors.h"

#include <cmath>

#include "engine/CommandCodes.h"
#include "engine/CommandSteps.h"
#include "engine/ElectrometerReadings.h"
#include "engine/EngineLog.h"
#include "engine/HeadState.h"
#include "engine/ReadingUnits.h"
#include "engine/VexoCommands.h"
#include "foundation/DelphiFormat.h"
#include "foundation/NumberText.h"

namespace {

// The full-scale reading READ FLOORS reports beside the floor.
constexpr double FullScaleReading = 16777210;

// Rounds to the nearest whole number first, so a fractional reading such as 255.4 is written as
// the hex of 255 in six digits.
QString Hex6(double Value) {
    return IntToHex(static_cast<qint64>(std::nearbyint(Value)), 6);
}

}  // namespace

TNoiseFloors::TNoiseFloors()
    : TAdvancedListOf<TNoiseFloorData>(true) {
    xmlSubListName = QStringLiteral("Floors");
    xmlItemName = QStringLiteral("Item");
}

// An existing gain and rate pair is overwritten in place, so the list never holds two items for
// one pair; only a new pair is appended.
TNoiseFloorData* TNoiseFloors::Add(TAmpGain Gain, int Rate, int RegisterD, int RegisterC, double MaxNoise,
                                   double AverageNoise, double MinNoise) {
    TNoiseFloorData* floor = FindItem(Gain, Rate);
    if (!floor) {
        floor = new TNoiseFloorData;
        floor->Gain = Gain;
        floor->Rate = Rate;
        TAdvancedListOf<TNoiseFloorData>::Add(floor);
    }
    floor->RegisterD = RegisterD;
    floor->RegisterC = RegisterC;
    floor->MaxNoise = MaxNoise;
    floor->AverageNoise = AverageNoise;
    floor->MinNoise = MinNoise;
    return floor;
}

// Linear scan; returns null when no item has both the gain and the rate.
TNoiseFloorData* TNoiseFloors::FindItem(TAmpGain Gain, int Rate) const {
    for (int i = 0; i < Count(); ++i) {
        TNoiseFloorData* floor = Items(i);
        if (floor->Gain == Gain && floor->Rate == Rate) {
            return floor;
        }
    }
    return nullptr;
}

void TNoiseFloors::ClearFloors() {
    CurrentFloor = nullptr;
    Clear();
}

void TNoiseFloors::ForgetCurrentFloor() {
    // A CurrentFloor that is null or points at VirtualFloor is not in the list, so IndexOf gives a
    // negative index and nothing is deleted.
    if (const int index = IndexOf(CurrentFloor); index >= 0) {
        Delete(index);
    }
    CurrentFloor = nullptr;
}

bool TNoiseFloors::FindNoiseFloor(TAmpGain Gain, int Rate, bool Virtual, TEngineLog& Log) {
    // In virtual mode only the gain and rate of VirtualFloor are set; its noise values stay as
    // they were.
    if (Virtual) {
        VirtualFloor.Gain = Gain;
        VirtualFloor.Rate = Rate;
        CurrentFloor = &VirtualFloor;
        return true;
    }
    CurrentFloor = FindItem(Gain, Rate);
    // On a miss CurrentFloor is left null.
    if (!CurrentFloor) {
        return false;
    }
    if (Log.ShowDetailedLog) {
        const TNoiseFloorData& floor = *CurrentFloor;
        double range = 16777215 - CurrentMinimalSignal;
        // The range is only logged; zero is shown as 1.
        if (range == 0) {
            range = 1;
        }
        Log.LogDetail(QStringLiteral("Cached noise floor found"));
        Log.LogDetail(Format(QStringLiteral("Noise for %s min=%s, average=%s, max=%s, aligned range = %s"),
                             {AmpGainText(Gain), Hex6(floor.MinNoise), Hex6(floor.AverageNoise),
                              Hex6(floor.MaxNoise), Hex6(range)}));
    }
    return true;
}

bool TNoiseFloors::FindCurrentFloor(const THeadState& Head, bool Virtual, TEngineLog& Log) {
    if (!FindNoiseFloor(Head.CurrentGain, Head.CurrentSampleRate, Virtual, Log)) {
        return false;
    }
    // Runs only on a hit, so a miss keeps the earlier minimal signal.
    CurrentMinimalSignal = CurrentFloor->MinNoise;
    return true;
}

TPrepareResult TNoiseFloors::PrepareReadFloors(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    TNoiseFloors& floors = Context.NoiseFloors;
    // In virtual mode the lookup is skipped and FindCurrentFloor below points CurrentFloor at
    // VirtualFloor.
    if (!Context.Engine.VirtualMode() &&
        !floors.FindItem(Context.Head.CurrentGain, Context.Head.CurrentSampleRate)) {
        if (command.Stage > 0) {
            // Measured, and still no floor for the pair (it changed meanwhile): no endless loop.
            command.SetResponse(QString());
            return prFail;
        }
        // The gain is set again, then the floor is measured, and this command reruns at Stage 1.
        Context.Commands.AddChildCommandBefore(
            QStringLiteral("SET AMP_GAIN ") + AmpGainText(Context.Head.CurrentGain), &command);
        Context.Commands.AddChildCommandBefore(vexo::ecMeasureFloor, &command);
        ++command.Stage;
        return prRestart;
    }
    floors.FindCurrentFloor(Context.Head, Context.Engine.VirtualMode(), Context.Log);
    // Outside virtual mode the check above guarantees the item exists, so CurrentFloor is not null
    // here.
    const TNoiseFloorData& floor = *floors.CurrentFloor;
    double chosen = 0;
    switch (floors.FloorsType) {
    case TFloorsType::ftMax:
        chosen = floor.MaxNoise;
        break;
    case TFloorsType::ftAverage:
        chosen = floor.AverageNoise;
        break;
    case TFloorsType::ftMin:
        chosen = floor.MinNoise;
        break;
    case TFloorsType::ftNone:
        // With ftNone the reported floor stays 0.
        break;
    }
    using vexo::readings::ToUnits;
    // The three values are the chosen floor, the full-scale reading and the spread from the
    // minimum to the maximum noise, each converted to the present units.
    command.SetResponse(Format(QStringLiteral("%e %e %e"),
                               {ToUnits(Context, chosen), ToUnits(Context, FullScaleReading),
                                ToUnits(Context, floor.MaxNoise) - ToUnits(Context, floor.MinNoise)}));
    command.State = csFinished;
    return prProceed;
}

TPrepareResult TNoiseFloors::PrepareMeasureFloor(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    TElectrometerReadings& readings = Context.Readings;
    // Stage 0 queues the measurement; the command then returns at a later stage to record what the
    // electrometer read.
    if (command.Stage == 0) {
        readings.Clear();
        // No jump filter against a reading taken elsewhere.
        readings.PreviousFinal = 0;
        readings.TempAutoSettle();
        // Behind it, in this order: back to mass 0, the averaging as it was.
        Context.Commands.AddCommandAfter(QStringLiteral("SET AVERAGING %1").arg(readings.Averaging()),
                                         &command);
        Context.Commands.AddCommandAfter(QStringLiteral("SET MASS 0"), &command);
        return vexo::RunFirst(Context, {QStringLiteral("SET AVERAGING %1").arg(MeasuringAveraging),
                                        QStringLiteral("SET MASS ") + QLatin1String(MeasuringMass),
                                        QStringLiteral("READ ELECTROMETER")});
    }
    TNoiseFloors& floors = Context.NoiseFloors;
    // Register values are stored as 0. The rounded readings become the pair's floor and the
    // current one.
    floors.CurrentFloor =
        floors.Add(Context.Head.CurrentGain, Context.Head.CurrentSampleRate, 0, 0,
                   std::nearbyint(readings.PreviousMaximum), std::nearbyint(readings.PreviousFinal),
                   std::nearbyint(readings.PreviousMinimum));
    command.Finished(QString());
    return prProceed;
}

TReplyResult TNoiseFloors::ReplyClearFloors(TCommandContext& Context, QString& Reply) {
    Context.NoiseFloors.ClearFloors();
    Reply = QStringLiteral("OK");
    return rrDone;
}
