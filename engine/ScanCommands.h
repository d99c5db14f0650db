// The analogue scan (ASCAN and its steps), the RF test that guards switching the emission on,
// and the filament monitor read through the ADC on heads without the filament-monitor opcode.
#pragma once

#include "engine/CommandTable.h"

namespace vexo::scan {

// ASCAN start stop increment [buffer size]: the scan state, and the scan step that follows.
void ParseAnalogueScan(TCommandContext& Context);
TReplyResult ReplyAnalogueScan(TCommandContext& Context, QString& Reply);
// The scan step (601) and the block of buffered lines (603).
TPrepareResult PrepareScanStep(TCommandContext& Context);
TPrepareResult PrepareScanBlock(TCommandContext& Context);
// READ RF_TEST (703).
TPrepareResult PrepareRFTest(TCommandContext& Context);
// READ FIL_MONITOR below protocol 7 (501).
TPrepareResult PrepareFilMonitorAdc(TCommandContext& Context);

}  // namespace vexo::scan
