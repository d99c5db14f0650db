// Work the engine does on the head beyond readings and scans: the RF test that guards switching
// the emission on, and the filament monitor read through the ADC on heads without the
// filament-monitor opcode (protocol below 7).
//
//   703  READ RF_TEST     RF gain high, ADC input 1 (the RF amplitude monitor), filter parked at
//                        RF $8000, then ten readings: the last must be off both rails and at most
//                        90 % of full scale; "OK" or "!Unexpected RF test reading!"
//   501  READ FIL_MONITOR through ADC input 5 at sample rate 2, both restored afterwards
#pragma once

#include "engine/CommandTable.h"

namespace vexo::headtests {

TPrepareResult PrepareRFTest(TCommandContext& Context);
TPrepareResult PrepareFilMonitorAdc(TCommandContext& Context);

}  // namespace vexo::headtests
