// The gain and SEM sliders every scan window carries: what each gain position sets on the
// amplifier, the SEM voltages, the labels the windows show beside them, and the positions taken
// over from the instrument's selected settings when a window opens.
#pragma once

#include <array>

#include <QString>

class TVEXOConnector;

// What one gain position writes into the amplifier settings before a scan.
struct TGainPosition {
    const char* Label;
    quint16 GainCode;  // the head's code: 8 "100M", 9 "1G", 10 "10G", 11 "100G"
    quint8 Turbo;
    quint8 TGDGain;
    quint16 Decimation;
};

// Positions 0 to 5; the user reaches 0 to 4, position 5 only comes from a program setting it.
inline constexpr std::array<TGainPosition, 6> GainPositions{{
    {"100M x2", 8, 3, 0, 3000},
    {"1G x2", 9, 3, 0, 3000},
    {"10G x2", 10, 3, 0, 3000},
    {"10G x8", 10, 1, 2, 3000},
    {"10G x16", 10, 0, 3, 3000},
    {"100G x16", 11, 0, 3, 3000},
}};
inline constexpr int GainMinimum = 0;
inline constexpr int GainMaximum = 5;
inline constexpr int GainReachableMaximum = 4;

// The SEM slider in volts; its minimum means the multiplier is off.
inline constexpr int SEMMinimum = 700;
inline constexpr int SEMMaximum = 2000;
inline constexpr int SEMStep = 100;
inline constexpr int SEMReachableMaximum = 800;

// The two slider positions a window holds.
struct TSliderPositions {
    int Gain = GainMinimum;
    int SEM = SEMMinimum;

    bool operator==(const TSliderPositions&) const = default;
};

// The table row of a gain position; positions outside 0..5 are clamped.
const TGainPosition& GainPositionAt(int Position);

// "100M x2" ... "100G x16".
QString GainLabel(int GainPosition);
// "SEM : off" at the minimum, otherwise the voltage, for example "SEM : 800V".
QString SEMLabel(int SEMPosition);

// The positions a window starts from: with the virtual instrument, or without selected
// amplifier settings, `Current` as it is. Otherwise the SEM position follows the amplifier's
// SEM mode (0 the minimum, 1 the RF settings' SEMVoltage, any other the SEMHighVoltage, kept
// inside the slider and on its steps) and the gain position its gain ("100G" 3, "10G" 2,
// "1G" 1, "100M" leaves it).
TSliderPositions SetupSliders(const TVEXOConnector& Connector, bool UsingVirtualInstrument,
                              TSliderPositions Current);
