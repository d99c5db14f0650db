#include "engine/ReadingUnits.h"

#include <algorithm>

#include "alignment/GainAlignment.h"
#include "engine/ElectrometerReadings.h"
#include "engine/NoiseFloors.h"
#include "engine/vexoInterface.h"

namespace vexo::readings {

double ToUnits(TVexoConnection& Engine, double Raw) {
    if (Engine.Readings().ADCInput != 0) {
        return Raw;
    }
    const THeadState& head = Engine.Head;
    const auto sem = static_cast<quint16>(std::clamp(head.SEMVoltage, 0, 65535));
    const double aligned = Engine.GainAlignment().Align(sem, head.CurrentGain, head.CurrentTGD.Gain, Raw);
    switch (head.Units) {
    case uPercentage: {
        const double floor = Engine.NoiseFloors().CurrentMinimalSignal;
        double range = FullScale - floor;
        if (range == 0) {
            range = 1;
        }
        return (aligned - floor) / range * 100;
    }
    case uVolts:
        return Raw / FullScale * 20;
    case uPressure:
        return aligned * head.PressureMultiplier + head.PressureOffset;
    case uAmps:
        return (aligned * head.PressureMultiplier + head.PressureOffset) * 1000;
    case uRaw:
        break;
    }
    return aligned;
}

}  // namespace vexo::readings
