// The engine's buffer of raw electrometer conversions (0..16777215) from which a reading
// command's result is made. Results are the mean of the newest `Averaging` readings; settling
// before a result is requested with TempAutoSettle and read by IsAutoSettling.
#pragma once

#include <array>

#include <QString>

class TElectrometerReadings {
public:
    static constexpr int Capacity = 1100;
    static constexpr int MaxAveraging = 1000;

    int Count = 0;
    int ADCInput = -1;  // 0: electrometer; negative: unknown
    bool IgnoreAveraging = false;
    bool AutoSettling = false;
    int TempAutoSettleCount = 0;
    double PreviousFinal = 0;
    double PreviousMaximum = 0;
    double PreviousMinimum = 0;
    double Maximum = 0;
    double Minimum = 0;

    void Add(double Value);
    void Clear();
    bool EnoughReadings() const;
    // The mean of the newest min(n, Count) readings (n 0: the averaging); 0 without readings.
    double Final(int n = 0) const;
    double Last() const { return Count > 0 ? FReadings[static_cast<size_t>(Count - 1)] : 0; }
    bool IsAutoSettling() const { return (TempAutoSettleCount >= 1 || AutoSettling) && ADCInput == 0; }
    void TempAutoSettle() { ++TempAutoSettleCount; }

    int Averaging() const { return FAveraging; }
    void SetAveraging(int Value);

private:
    std::array<double, Capacity> FReadings{};
    int FAveraging = 1;
};
