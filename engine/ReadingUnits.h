// Turning a raw result (a 24-bit conversion, 0..16777215) into the units the client asked for.
// Electrometer results go through the gain alignment for the present SEM voltage, amplifier
// gain and converter gain first; results of the other ADC inputs are reported as they are.
#pragma once

class TElectrometerReadings;
class TGainAlignment;
class TNoiseFloors;
struct TEngineParts;
struct THeadState;

namespace vexo::readings {

inline constexpr double FullScale = 16777215.0;

// The raw result v in the units the client asked for (Head.Units):
//   percentage  (a - floor minimum) / (full scale - floor minimum) * 100
//   volts       v / full scale * 20
//   pressure    a * multiplier + offset
//   raw         a
//   amps        (a * multiplier + offset) * 1000
// where a is v through the gain alignment; the floor minimum is the floors' minimal signal.
// Only input 0 of the converter (Readings.ADCInput) is converted.
double ToUnits(const THeadState& Head, const TElectrometerReadings& Readings, const TNoiseFloors& Floors,
               TGainAlignment& Alignment, double Raw);
// The same with the parts a row works on.
double ToUnits(const TEngineParts& Parts, double Raw);

}  // namespace vexo::readings
