// The head's converter setting: turbo factor, converter gain and decimation. The engine keeps
// the setting the head has (`CurrentTGD`, turbo 0 = unknown); a SET TGD command owns the one it
// asks for. This is the engine's class; the client's settings record of the same name is
// another class.
#pragma once

#include <QtGlobal>

class TTurboGainDecimation {
public:
    static constexpr int DefaultTurbo = 1;
    static constexpr int DefaultGain = 3;
    static constexpr int DefaultDecimation = 2000;

    TTurboGainDecimation() { Default(); }

    quint8 Turbo = DefaultTurbo;
    quint8 Gain = DefaultGain;
    quint16 Decimation = DefaultDecimation;

    void Assign(const TTurboGainDecimation& Source) {
        Turbo = Source.Turbo;
        Gain = Source.Gain;
        Decimation = Source.Decimation;
    }
    // Unknown: the next SET TGD is sent whatever it asks.
    void Clear() { Turbo = 0; }
    void Default() {
        Turbo = DefaultTurbo;
        Gain = DefaultGain;
        Decimation = DefaultDecimation;
    }
    bool SameAs(const TTurboGainDecimation& Other) const {
        return Turbo == Other.Turbo && Gain == Other.Gain && Decimation == Other.Decimation;
    }

    // The limits the head takes: turbo and gain at most 4 and together at most 4 (turbo gives
    // way), decimation 19..8000.
    static TTurboGainDecimation Limited(int Turbo, int Gain, int Decimation);
};
