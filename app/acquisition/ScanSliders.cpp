/*
 * Converts gain and SEM slider positions into labels, and derives starting slider positions from
 * the connector's selected amplifier and RF settings.
 */
#include "app/acquisition/ScanSliders.h"

#include <algorithm>

#include "client/VEXOConnector.h"
#include "client/VEXOSettings.h"

const TGainPosition& GainPositionAt(int Position) {
    // Clamped before indexing, so -1 reads row 0 and 9 reads row 5.
    return GainPositions[static_cast<size_t>(std::clamp(Position, GainMinimum, GainMaximum))];
}

QString GainLabel(int GainPosition) {
    return QString::fromLatin1(GainPositionAt(GainPosition).Label);
}

QString SEMLabel(int SEMPosition) {
    // The minimum, or anything below it, shows the multiplier as off: 700 gives "SEM : off".
    if (SEMPosition <= SEMMinimum)
        return QStringLiteral("SEM : off");
    return QStringLiteral("SEM : %1V").arg(SEMPosition);
}

namespace {

// A voltage from the settings as a slider position: inside the slider, on its nearest step.
int SEMSliderPosition(int Volts) {
    const int clamped = std::clamp(Volts, SEMMinimum, SEMMaximum);
    // Adding half a step before the integer division rounds to the nearest step: 1234 gives 534 /
    // 100 = 5, so 1200; 1260 gives 1300; 500 is clamped to 700.
    return SEMMinimum + (clamped - SEMMinimum + SEMStep / 2) / SEMStep * SEMStep;
}

}  // namespace

TSliderPositions SetupSliders(const TVEXOConnector& Connector, bool UsingVirtualInstrument,
                              TSliderPositions Current) {
    // The virtual instrument keeps the window's positions as they are.
    if (UsingVirtualInstrument)
        return Current;
    const TAmpSettings* amp = Connector.AmpSettings();
    if (amp == nullptr)
        return Current;
    if (amp->SEM == 0) {
        Current.SEM = SEMMinimum;
    } else if (const TRFSettings* rf = Connector.RFSettings()) {
        // Mode 1 uses SEMVoltage and any other nonzero mode SEMHighVoltage. Without RF settings,
        // the SEM position stays.
        Current.SEM = SEMSliderPosition(amp->SEM == 1 ? rf->SEMVoltage : rf->SEMHighVoltage);
    }
    switch (amp->AmpGain()) {
    case ag100G:
        Current.Gain = 3;
        break;
    case ag10G:
        Current.Gain = 2;
        break;
    case ag1G:
        Current.Gain = 1;
        break;
    case ag100M:
        // 100M leaves the gain position as it was.
        break;
    }
    return Current;
}
