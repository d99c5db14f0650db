#include "tools/headsim/HeadSpectrum.h"

#include <algorithm>
#include <cmath>

namespace headsim {

namespace {

// Partial pressures of an unbaked stainless system at about 1e-6 mbar, with the fragment
// patterns an electron-impact source at 70 eV gives.
constexpr BackgroundGas Gases[] = {
    {"H2O", 4.0e-7, {{{18, 1.0}, {17, 0.23}, {16, 0.011}, {19, 0.005}, {20, 0.002}}}},
    {"N2", 2.0e-7, {{{28, 1.0}, {14, 0.07}, {29, 0.007}}}},
    {"H2", 1.5e-7, {{{2, 1.0}, {1, 0.05}}}},
    {"O2", 5.0e-8, {{{32, 1.0}, {16, 0.11}, {34, 0.004}}}},
    {"CO", 3.0e-8, {{{28, 1.0}, {12, 0.05}, {16, 0.02}, {29, 0.01}}}},
    {"CO2", 2.0e-8, {{{44, 1.0}, {28, 0.11}, {16, 0.09}, {12, 0.09}, {22, 0.019}, {45, 0.012}}}},
    {"CH4", 5.0e-9, {{{16, 1.0}, {15, 0.85}, {14, 0.16}, {13, 0.08}, {12, 0.03}}}},
    {"Ar", 2.5e-9, {{{40, 1.0}, {20, 0.15}, {36, 0.0034}}}},
    {"He", 5.0e-9, {{{4, 1.0}}}},
};

// Faraday-cup sensitivity of the ion source (A/mbar) at the nominal emission.
constexpr double Sensitivity = 1.0e-4;
// Standard deviation of a peak's shape in mass units: unit resolution, a FWHM of about 0.4.
constexpr double PeakSigma = 0.17;
// The zero-mass peak: current at mass 0 and its decay length.
constexpr double ZeroPeakCurrent = 5.0e-10;
constexpr double ZeroPeakWidth = 0.12;

constexpr double Transimpedances[] = {1e11, 1e10, 1e9, 1e8};                // codes 1..4
constexpr double Bandwidths[] = {1000, 500, 250, 100, 60, 50, 20, 10, 30};  // codes 0..8

}  // namespace

std::span<const BackgroundGas> BackgroundGases() {
    return Gases;
}

double IonCurrent(double mass, double pressureScale) {
    double current = 0;
    for (const BackgroundGas& gas : Gases) {
        for (const GasLine& line : gas.Lines) {
            if (line.Relative <= 0) {
                continue;
            }
            const double d = (mass - line.Mass) / PeakSigma;
            if (std::abs(d) < 8) {
                current += gas.PartialPressure * line.Relative * std::exp(-0.5 * d * d);
            }
        }
    }
    current *= Sensitivity * pressureScale;
    if (mass < 1.5) {
        current += ZeroPeakCurrent * std::exp(-std::max(mass, 0.0) / ZeroPeakWidth);
    }
    return current;
}

double TransimpedanceForGainCode(int gainCode) {
    return gainCode >= 1 && gainCode <= 4 ? Transimpedances[gainCode - 1] : 0.0;
}

double BandwidthForCode(int bandwidthCode) {
    return bandwidthCode >= 0 && bandwidthCode <= 8 ? Bandwidths[bandwidthCode] : 0.0;
}

double SemGain(double volts) {
    // A continuous-dynode multiplier: a decade of gain per 300 V above its 700 V knee,
    // 1e6 at the 2500 V the supply can give.
    return std::pow(10.0, (std::clamp(volts, 0.0, 2500.0) - 700.0) / 300.0);
}

quint32 AdcCodeForVolts(double volts) {
    const double code = (volts / AdcSpanVolts + 0.5) * AdcFullScale;
    return static_cast<quint32>(std::lround(std::clamp(code, 0.0, static_cast<double>(AdcFullScale))));
}

}  // namespace headsim
