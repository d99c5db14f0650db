#include "engine/NoiseFloors.h"

#include <cmath>

#include "engine/CommandCodes.h"
#include "engine/CommandSteps.h"
#include "engine/ElectrometerReadings.h"
#include "engine/ReadingUnits.h"
#include "engine/vexoInterface.h"
#include "foundation/DelphiFormat.h"
#include "foundation/NumberText.h"

namespace {

// The full-scale reading READ FLOORS reports beside the floor.
constexpr double FullScaleReading = 16777210;

QString Hex6(double Value) {
    return IntToHex(static_cast<qint64>(std::nearbyint(Value)), 6);
}

}  // namespace

TNoiseFloors::TNoiseFloors()
    : TAdvancedListOf<TNoiseFloorData>(true) {
    xmlSubListName = QStringLiteral("Floors");
    xmlItemName = QStringLiteral("Item");
}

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
    if (const int index = IndexOf(CurrentFloor); index >= 0) {
        Delete(index);
    }
    CurrentFloor = nullptr;
}

bool TNoiseFloors::FindNoiseFloor(TVexoConnection& Engine, TAmpGain Gain, int Rate) {
    TNoiseFloors& floors = Engine.NoiseFloors();
    if (Engine.VirtualMode()) {
        floors.VirtualFloor.Gain = Gain;
        floors.VirtualFloor.Rate = Rate;
        floors.CurrentFloor = &floors.VirtualFloor;
        return true;
    }
    floors.CurrentFloor = floors.FindItem(Gain, Rate);
    if (!floors.CurrentFloor) {
        return false;
    }
    if (Engine.ShowDetailedLog()) {
        const TNoiseFloorData& floor = *floors.CurrentFloor;
        double range = 16777215 - floors.CurrentMinimalSignal;
        if (range == 0) {
            range = 1;
        }
        Engine.LogDetail(QStringLiteral("Cached noise floor found"));
        Engine.LogDetail(Format(QStringLiteral("Noise for %s min=%s, average=%s, max=%s, aligned range = %s"),
                                {AmpGainText(Gain), Hex6(floor.MinNoise), Hex6(floor.AverageNoise),
                                 Hex6(floor.MaxNoise), Hex6(range)}));
    }
    return true;
}

bool TNoiseFloors::FindCurrentFloor(TVexoConnection& Engine) {
    if (!FindNoiseFloor(Engine, Engine.CurrentGain(), Engine.CurrentSampleRate())) {
        return false;
    }
    Engine.NoiseFloors().CurrentMinimalSignal = Engine.NoiseFloors().CurrentFloor->MinNoise;
    return true;
}

TPrepareResult TNoiseFloors::PrepareReadFloors(TCommandContext& Context) {
    TVexoConnection& engine = Context.Engine;
    TVexoCommand& command = Context.Command;
    TNoiseFloors& floors = engine.NoiseFloors();
    if (!engine.VirtualMode() && !floors.FindItem(engine.CurrentGain(), engine.CurrentSampleRate())) {
        if (command.Stage > 0) {
            // Measured, and still no floor for the pair (it changed meanwhile): no endless loop.
            command.SetResponse(QString());
            return prFail;
        }
        engine.Commands().AddChildCommandBefore(
            QStringLiteral("SET AMP_GAIN ") + AmpGainText(engine.CurrentGain()), &command);
        engine.Commands().AddChildCommandBefore(vexo::ecMeasureFloor, &command);
        ++command.Stage;
        return prRestart;
    }
    FindCurrentFloor(engine);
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
        break;
    }
    using vexo::readings::ToUnits;
    command.SetResponse(Format(QStringLiteral("%e %e %e"),
                               {ToUnits(engine, chosen), ToUnits(engine, FullScaleReading),
                                ToUnits(engine, floor.MaxNoise) - ToUnits(engine, floor.MinNoise)}));
    command.State = csFinished;
    return prProceed;
}

TPrepareResult TNoiseFloors::PrepareMeasureFloor(TCommandContext& Context) {
    TVexoConnection& engine = Context.Engine;
    TVexoCommand& command = Context.Command;
    TElectrometerReadings& readings = engine.Readings();
    if (command.Stage == 0) {
        readings.Clear();
        // No jump filter against a reading taken elsewhere.
        readings.PreviousFinal = 0;
        readings.TempAutoSettle();
        // Behind it, in this order: back to mass 0, the averaging as it was.
        engine.Commands().AddCommandAfter(QStringLiteral("SET AVERAGING %1").arg(readings.Averaging()),
                                          &command);
        engine.Commands().AddCommandAfter(QStringLiteral("SET MASS 0"), &command);
        return vexo::RunFirst(Context, {QStringLiteral("SET AVERAGING %1").arg(MeasuringAveraging),
                                        QStringLiteral("SET MASS ") + QLatin1String(MeasuringMass),
                                        QStringLiteral("READ ELECTROMETER")});
    }
    TNoiseFloors& floors = engine.NoiseFloors();
    floors.CurrentFloor = floors.Add(
        engine.CurrentGain(), engine.CurrentSampleRate(), 0, 0, std::nearbyint(readings.PreviousMaximum),
        std::nearbyint(readings.PreviousFinal), std::nearbyint(readings.PreviousMinimum));
    command.Finished(QString());
    return prProceed;
}

TReplyResult TNoiseFloors::ReplyClearFloors(TCommandContext& Context, QString& Reply) {
    Context.Engine.NoiseFloors().ClearFloors();
    Reply = QStringLiteral("OK");
    return rrDone;
}
