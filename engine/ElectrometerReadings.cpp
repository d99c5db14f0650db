#include "engine/ElectrometerReadings.h"

#include <algorithm>

void TElectrometerReadings::Add(double Value) {
    if (Count >= Capacity) {
        // The oldest reading makes room: only the newest ones are ever averaged.
        std::move(FReadings.begin() + 1, FReadings.end(), FReadings.begin());
        --Count;
    }
    FReadings[static_cast<size_t>(Count)] = Value;
    ++Count;
    Maximum = std::max(Maximum, Value);
    if (Minimum == 0 || Value < Minimum) {
        Minimum = Value;
    }
}

void TElectrometerReadings::Clear() {
    PreviousFinal = Final(FAveraging);
    PreviousMaximum = Maximum;
    PreviousMinimum = Minimum;
    Count = 0;
    Maximum = 0;
    Minimum = 0;
    IgnoreAveraging = false;
}

bool TElectrometerReadings::EnoughReadings() const {
    return Count >= 1 && (IgnoreAveraging || Count >= FAveraging);
}

double TElectrometerReadings::Final(int n) const {
    if (n == 0) {
        n = FAveraging;
    }
    if (Count == 0) {
        return 0;
    }
    if (n < 2) {
        return Last();
    }
    const int used = std::min(n, Count);
    double sum = 0;
    for (int i = Count - used; i < Count; ++i) {
        sum += FReadings[static_cast<size_t>(i)];
    }
    return sum / used;
}

void TElectrometerReadings::SetAveraging(int Value) {
    FAveraging = std::clamp(Value, 1, MaxAveraging);
}
