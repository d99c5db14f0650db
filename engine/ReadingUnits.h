// Turning a raw result (a 24-bit conversion, 0..16777215) into the units the client asked for.
// Electrometer results go through the gain alignment for the present SEM voltage, amplifier
// gain and converter gain first; results of the other ADC inputs are reported as they are.
#pragma once

class TVexoConnection;

namespace vexo::readings {

inline constexpr double FullScale = 16777215.0;

// The raw result v in the engine's units:
//   percentage  (a - floor minimum) / (full scale - floor minimum) * 100
//   volts       v / full scale * 20
//   pressure    a * multiplier + offset
//   raw         a
//   amps        (a * multiplier + offset) * 1000
// where a is v through the gain alignment.
double ToUnits(TVexoConnection& Engine, double Raw);

}  // namespace vexo::readings
