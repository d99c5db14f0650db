// The clock the instrument judges ages and time-outs by. A reading of the local date and time
// converts through the time zone on every call (a look at the zone file each time), which the
// per-command path cannot afford several times a command; and an age taken across a clock
// change or a daylight-saving switch would jump. This clock reads the local date and time once
// and from then on advances by a monotonic timer, so its values still compare with date-times
// but never jump.
#pragma once

#include "foundation/DateTime.h"

namespace client {

TDateTime MonotonicNow();

}  // namespace client
