// The electrometer's measured zero level and noise per (amplifier gain, sample rate), kept for
// the session, and the floor in use for the current pair. Measuring and reporting floors are
// the rows READ FLOORS and the measuring step.
#pragma once

#include "engine/CommandTable.h"
#include "foundation/AdvancedList.h"
#include "foundation/kzTypes.h"

// Which floor value READ FLOORS reports. Scoped: kzTypes' TFilterType has an ftNone of its own.
enum class TFloorsType { ftMax, ftAverage, ftMin, ftNone };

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
    TNoiseFloors();

    TNoiseFloorData* CurrentFloor = nullptr;  // one of the items, or nullptr
    double CurrentMinimalSignal = 0;
    TFloorsType FloorsType = TFloorsType::ftMax;

    // The floor for (gain, rate) or nullptr.
    TNoiseFloorData* FindItem(TAmpGain Gain, int Rate) const;
    // Forgets every floor (CLEAR).
    void ClearFloors();

    // Row steps: READ FLOORS (422), the measuring step (433), CLEAR (420).
    static TPrepareResult PrepareReadFloors(TCommandContext& Context);
    static TPrepareResult PrepareMeasureFloor(TCommandContext& Context);
    static TReplyResult ReplyClearFloors(TCommandContext& Context, QString& Reply);
};
