// The physics behind the simulated head's readings: the residual gas of a baked-out but not
// pristine vacuum system (air and water with a few companions), the ion current a
// quadrupole tuned to a mass passes, and how the electrometer and its 24-bit converter turn
// a voltage into the code the head reports.
#pragma once

#include <array>
#include <span>

#include <QtGlobal>

namespace headsim {

inline constexpr quint32 AdcFullScale = 16777215;
// The converter is bipolar: -10 V reads 0, 0 V mid-scale, +10 V full scale.
inline constexpr double AdcSpanVolts = 20.0;

struct GasLine {
    double Mass = 0;
    double Relative = 0;  // fragment height relative to the gas's main peak
};

struct BackgroundGas {
    const char* Name;
    double PartialPressure;  // mbar
    std::array<GasLine, 6> Lines;
};

// The gases of the simulated vacuum, main peak first in each line list.
std::span<const BackgroundGas> BackgroundGases();

// Ion current (A) through the filter tuned to `mass` at the nominal emission, with every
// partial pressure multiplied by `pressureScale`. Includes the zero-mass peak that any
// quadrupole passes when tuned below one mass unit.
double IonCurrent(double mass, double pressureScale);

// Transimpedance (V/A) of the electrometer for a SetGain code (1 = 100G ... 4 = 100M), 0 for
// a code the amplifier does not have.
double TransimpedanceForGainCode(int gainCode);

// Bandwidth in Hz for a SetBandwidth code, 0 for a code the amplifier does not have.
double BandwidthForCode(int bandwidthCode);

// Current gain of the secondary electron multiplier at the given voltage.
double SemGain(double volts);

// Converter code for an input voltage, clamped to the converter's range.
quint32 AdcCodeForVolts(double volts);

}  // namespace headsim
