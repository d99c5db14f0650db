#include "engine/ElectrometerReadings.h"

#include <algorithm>

#include "foundation/DelphiFormat.h"

namespace {

QString BoolText(bool Value) {
    return Value ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace

void TElectrometerReadings::Add(double Value) {
    if (RemoveZeroSpikes && Value == 0) {
        ++ZeroCount;
        return;
    }
    ZeroCount = 0;
    if (Count >= Capacity) {
        // The oldest conversion makes room: only the newest ones are ever averaged. Settling
        // ends after 50 and averaging takes at most 1000, so a full buffer holds nothing used.
        std::move(FReadings.begin() + 1, FReadings.end(), FReadings.begin());
        --Count;
        AutoSettleEndIndex = std::max(AutoSettleEndIndex - 1, 0);
    }
    FReadings[static_cast<size_t>(Count)] = Value;
    ++Count;
    Maximum = std::max(Maximum, Value);
    if (Minimum == 0 || Value < Minimum) {
        Minimum = Value;
    }
    Settle(Value);
}

void TElectrometerReadings::Settle(double Value) {
    if (!IsAutoSettling() || AutoSettleFinished || Count < 2) {
        // Once settling has ended the averaging window may reach back into its conversions.
        AutoSettleEndIndex = 0;
        return;
    }
    const int needed = std::max(TempAutoSettleCount, 1);
    delta = Value - FReadings[static_cast<size_t>(Count - 2)];
    if (delta > 0) {
        ++up;
    } else if (delta < 0) {
        ++down;
    } else {
        ++same;
    }
    // Settled when the signal has turned both ways (it wanders around its level rather than
    // drifting towards it), stayed level, or when waiting longer would not help.
    if ((up > needed && down > needed) || same > MaxSame || Count > MaxSettlingReadings) {
        AutoSettleFinished = true;
        TempAutoSettleCount = 0;
    }
    AutoSettleEndIndex = Count - 1;
}

void TElectrometerReadings::Clear() {
    PreviousFinal = Final(FAveraging);
    PreviousMaximum = Maximum;
    PreviousMinimum = Minimum;
    Discard();
}

void TElectrometerReadings::Discard() {
    Count = 0;
    Maximum = 0;
    Minimum = 0;
    up = 0;
    down = 0;
    same = 0;
    AutoSettleFinished = false;
    IgnoreAveraging = false;
}

bool TElectrometerReadings::EnoughReadings() const {
    if (Count < 1 || (IsAutoSettling() && !AutoSettleFinished)) {
        return false;
    }
    return IgnoreAveraging || Count - AutoSettleEndIndex >= FAveraging;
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

QString TElectrometerReadings::StateAsString() const {
    return Format(QStringLiteral("up=%d dwn=%d sm=%d tasc=%d cnt=%d zc=%d avg=%d ia=%s asf=%s as=%s"),
                  {up, down, same, TempAutoSettleCount, Count, ZeroCount, FAveraging,
                   BoolText(IgnoreAveraging), BoolText(AutoSettleFinished), BoolText(AutoSettling)});
}
