// Where reading values come from. Every raw conversion the engine takes and every value a scan
// point reports passes through one of these two functions, so that another source (the virtual
// instrument's simulated spectrum) can stand in for the head without touching the reading
// logic around them.
#pragma once

#include <optional>

#include "engine/CommandTable.h"

namespace vexo::readings {

// The raw conversion the top command's reply carries: b0 b1 b2, high byte first
// (0..16777215), as the head answers ReadADC (0x01) and ReadSetDacs (0x4B). Nothing when the
// reply holds fewer than three bytes.
std::optional<double> RawReadingValue(TCommandContext& Context);

}  // namespace vexo::readings

namespace vexo::scan {

// The value the scan reports for the point just measured, in the client's units: the result
// the last reading left in PreviousFinal.
double ScanPointValue(TCommandContext& Context);

}  // namespace vexo::scan
