/*
 * Converts a raw 24-bit result into the client's units. The first overload does the work, and the
 * second only unpacks an engine parts struct into it.
 */
#include "engine/ReadingUnits.h"

#include <algorithm>

#include "alignment/GainAlignment.h"
#include "engine/CommandTable.h"
#include "engine/ElectrometerReadings.h"
#include "engine/HeadState.h"
#include "engine/NoiseFloors.h"

namespace vexo::readings {

double ToUnits(const THeadState& Head, const TElectrometerReadings& Readings, const TNoiseFloors& Floors,
               TGainAlignment& Alignment, double Raw) {
    // Any input other than 0 returns the raw value untouched, whatever units are chosen.
    if (Readings.ADCInput != 0) {
        return Raw;
    }
    // The SEM voltage is clamped to the 16-bit range the alignment takes, so a negative voltage
    // aligns as 0.
    const auto sem = static_cast<quint16>(std::clamp(Head.SEMVoltage, 0, 65535));
    const double aligned = Alignment.Align(sem, Head.CurrentGain, Head.CurrentTGD.Gain, Raw);
    switch (Head.Units) {
    case uPercentage: {
        const double floor = Floors.CurrentMinimalSignal;
        double range = FullScale - floor;
        // Avoids a division by zero when the floor minimum sits exactly at full scale.
        if (range == 0) {
            range = 1;
        }
        return (aligned - floor) / range * 100;
    }
    case uVolts:
        // Volts come from the raw value and skip the alignment: half scale (8388607.5 counts)
        // gives 10 V, and full scale gives 20 V.
        return Raw / FullScale * 20;
    case uPressure:
        return aligned * Head.PressureMultiplier + Head.PressureOffset;
    case uAmps:
        return (aligned * Head.PressureMultiplier + Head.PressureOffset) * 1000;
    case uRaw:
        break;
    }
    return aligned;
}

double ToUnits(const TEngineParts& Parts, double Raw) {
    return ToUnits(Parts.Head, Parts.Readings, Parts.NoiseFloors, Parts.GainAlignment, Raw);
}

}  // namespace vexo::readings
