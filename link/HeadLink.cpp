/*
 * Defines the defaulted destructors and the TCP description, and checks the tick conversions at
 * compile time.
 */
#include "link/HeadLink.h"

namespace transport {

// 5 * 1675 / 92 truncates 91.03 down to 91.
static_assert(SecondsToTicks(5) == 91, "a 5 s reply timeout is 91 ticks of the serial clock");
// Adding half of 1675 rounds 449948.8 ms up to 449949 ms.
static_assert(TicksToMilliseconds(8192) == 449949, "the frame detector's 8192 ticks are about 450 s");

HeadLink::~HeadLink() = default;
SerialLink::~SerialLink() = default;
TcpLink::~TcpLink() = default;

QString TcpLink::Description() const {
    return QStringLiteral("%1:%2").arg(Host()).arg(Port());
}

}  // namespace transport
