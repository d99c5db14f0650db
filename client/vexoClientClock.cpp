/*
 * Reads the local time once, then advances it by a monotonic timer.
 */
#include "client/vexoClientClock.h"

#include <QElapsedTimer>

namespace client {

namespace {

constexpr double MillisecondsPerDay = 24.0 * 60.0 * 60.0 * 1000.0;

}  // namespace

TDateTime MonotonicNow() {
    struct TAnchor {
        TDateTime Start = Now();
        QElapsedTimer Timer;
        TAnchor() { Timer.start(); }
    };
    static const TAnchor anchor;
    // Milliseconds become days: 43200000 ms elapsed adds 0.5 to the anchor.
    return anchor.Start + static_cast<double>(anchor.Timer.elapsed()) / MillisecondsPerDay;
}

}  // namespace client
