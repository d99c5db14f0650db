// The electrometer's measured zero level and noise per (amplifier gain, sample rate), kept for
// the session, and the floor in use for the present pair. A floor is measured once at a mass
// where no gas is expected (23.5 amu) and then offsets percentages, masks low Faraday-cup
// readings and answers READ FLOORS; a reading far below it shows that it no longer holds.
#pragma once

#include "engine/CommandTable.h"
#include "foundation/AdvancedList.h"
#include "foundation/kzTypes.h"

class TEngineLog;
struct THeadState;

// Which floor value READ FLOORS reports. Scoped: kzTypes' TFilterType has an ftNone of its own.
enum class TFloorsType { ftMax, ftAverage, ftMin, ftNone };

// Noise values in raw 24-bit reading units.
struct TNoiseFloorData {
    double MaxNoise = 0;
    double AverageNoise = 0;
    double MinNoise = 0;
    TAmpGain Gain = ag100M;
    int Rate = 0;
    int RegisterC = 0;
    int RegisterD = 0;
};

class TNoiseFloors : public TAdvancedListOf<TNoiseFloorData> {
public:
    // Where the floor is measured, and with how many conversions averaged.
    static constexpr const char* MeasuringMass = "23.5";
    static constexpr int MeasuringAveraging = 10;

    TNoiseFloors();

    TNoiseFloorData* CurrentFloor = nullptr;  // one of the items, the virtual floor, or nullptr
    double CurrentMinimalSignal = 0;          // the floor's minimum, once looked up for use
    TFloorsType FloorsType = TFloorsType::ftMax;
    // The floor of the virtual instrument: no noise at all.
    TNoiseFloorData VirtualFloor;

    // Updates the record for (gain, rate) or appends one; the record.
    TNoiseFloorData* Add(TAmpGain Gain, int Rate, int RegisterD, int RegisterC, double MaxNoise,
                         double AverageNoise, double MinNoise);
    // The floor for (gain, rate) or nullptr.
    TNoiseFloorData* FindItem(TAmpGain Gain, int Rate) const;
    // Forgets every floor (CLEAR).
    void ClearFloors();
    // The current floor no longer holds: it leaves the list.
    void ForgetCurrentFloor();

    // Makes the floor for (gain, rate) current; true when there is one (always with the virtual
    // instrument, `Virtual`). A cached floor is described in the detailed log.
    bool FindNoiseFloor(TAmpGain Gain, int Rate, bool Virtual, TEngineLog& Log);
    // FindNoiseFloor for the head's present gain and sample rate; its minimum becomes the
    // minimal signal.
    bool FindCurrentFloor(const THeadState& Head, bool Virtual, TEngineLog& Log);

    // Row steps: READ FLOORS (422), the measuring step (433), CLEAR (420).
    static TPrepareResult PrepareReadFloors(TCommandContext& Context);
    static TPrepareResult PrepareMeasureFloor(TCommandContext& Context);
    static TReplyResult ReplyClearFloors(TCommandContext& Context, QString& Reply);
};
