// The engine's buffer of raw electrometer conversions (0..16777215) from which a reading
// command's result is made: the mean of the newest `Averaging` conversions, taken once the
// signal has settled when settling is asked for. A disturbing change (gain, SEM voltage, RF
// range, connection, scan start) asks for settling with TempAutoSettle; settling ends when the
// conversions have gone both up and down often enough, stayed level, or after 50 of them.
#pragma once

#include <array>

#include <QString>

class TElectrometerReadings {
public:
    static constexpr int Capacity = 1100;
    static constexpr int MaxAveraging = 1000;
    // Settling gives up after this many conversions whatever the signal does.
    static constexpr int MaxSettlingReadings = 50;
    // Level conversions in a row that count as settled.
    static constexpr int MaxSame = 5;

    double delta = 0;            // last difference between consecutive conversions
    int AutoSettleEndIndex = 0;  // newest index compared while settling; 0 without a comparison
    int up = 0;
    int down = 0;
    int same = 0;
    int TempAutoSettleCount = 0;  // pending settle requests
    int Count = 0;
    int ADCInput = -1;  // 0: electrometer; negative: unknown
    int ZeroCount = 0;
    bool IgnoreAveraging = false;  // one conversion is enough (flushing reads, STOP)
    bool AutoSettleFinished = false;
    bool AutoSettling = false;  // settle before every result, not only after changes
    double AutoSettleDelta = 0;
    double PreviousFinal = 0;  // the result of the previous cycle; what Clear leaves behind
    double PreviousMaximum = 0;
    double PreviousMinimum = 0;
    double Maximum = 0;
    double Minimum = 0;
    bool RemoveZeroSpikes = false;

    void Add(double Value);
    // Ends the cycle: PreviousFinal and the previous extremes take its result.
    void Clear();
    // Drops the conversions of a cycle that gave no result; the previous result stays.
    void Discard();
    bool EnoughReadings() const;
    // The mean of the newest min(n, Count) conversions (n 0: the averaging; n below 2: the
    // newest alone); 0 without conversions.
    double Final(int n = 0) const;
    bool IsAutoSettling() const { return (TempAutoSettleCount >= 1 || AutoSettling) && ADCInput == 0; }
    void TempAutoSettle() { ++TempAutoSettleCount; }
    double Last() const { return Count > 0 ? FReadings[static_cast<size_t>(Count - 1)] : 0; }

    int Averaging() const { return FAveraging; }
    // 1..1000.
    void SetAveraging(int Value);

    // "up=%d dwn=%d sm=%d tasc=%d cnt=%d zc=%d avg=%d ia=%s asf=%s as=%s", for the log.
    QString StateAsString() const;

private:
    void Settle(double Value);

    std::array<double, Capacity> FReadings{};
    int FAveraging = 1;
};
