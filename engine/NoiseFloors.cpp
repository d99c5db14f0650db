#include "engine/NoiseFloors.h"

#include "engine/vexoInterface.h"

TNoiseFloors::TNoiseFloors()
    : TAdvancedListOf<TNoiseFloorData>(true) {
    xmlSubListName = QStringLiteral("Floors");
    xmlItemName = QStringLiteral("Item");
}

TNoiseFloorData* TNoiseFloors::FindItem(TAmpGain Gain, int Rate) const {
    for (int i = 0; i < Count(); ++i) {
        TNoiseFloorData* floor = Items(i);
        if (floor->Gain == Gain && floor->Rate == Rate) {
            return floor;
        }
    }
    return nullptr;
}

void TNoiseFloors::ClearFloors() {
    CurrentFloor = nullptr;
    Clear();
}

TPrepareResult TNoiseFloors::PrepareReadFloors(TCommandContext& Context) {
    // No floor can be measured yet.
    return vexo::NotAvailable(Context);
}

TPrepareResult TNoiseFloors::PrepareMeasureFloor(TCommandContext& Context) {
    return vexo::NotAvailable(Context);
}

TReplyResult TNoiseFloors::ReplyClearFloors(TCommandContext& Context, QString& Reply) {
    Context.Engine.NoiseFloors().ClearFloors();
    Reply = QStringLiteral("OK");
    return rrDone;
}
