/*
 * Caps turbo and gain first, then lowers only turbo until the sum fits; for example Limited(5, 3,
 * 10) gives turbo 1, gain 3, decimation 19.
 */
#include "engine/TurboGainDecimation.h"

#include <algorithm>

TTurboGainDecimation TTurboGainDecimation::Limited(int Turbo, int Gain, int Decimation) {
    int turbo = std::min(Turbo, 4);
    const int gain = std::min(Gain, 4);
    while (turbo + gain > 4) {
        --turbo;
    }
    TTurboGainDecimation result;
    result.Turbo = static_cast<quint8>(turbo & 0xFF);
    result.Gain = static_cast<quint8>(gain & 0xFF);
    result.Decimation = static_cast<quint16>(std::clamp(Decimation, 19, 8000));
    return result;
}
