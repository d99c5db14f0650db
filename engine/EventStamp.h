// When something last happened, on the monotonic clock. The engine stamps every request, reply
// and client line; reading the local date-time for each of them cost a time-zone look-up (a
// stat of the zone file) every time, and a wall clock can jump. The local date-time is worked
// out only when somebody shows or stores the stamp.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include "foundation/DateTime.h"

class TEventStamp {
public:
    TEventStamp() = default;
    // Stamped at a local date-time; 0 is "never" (a date-time in the future is "now").
    TEventStamp& operator=(TDateTime At) {
        if (At == 0) {
            FAt.reset();
        } else {
            const double ago = std::max(0.0, (Now() - At) * MSecsPerDay);
            FAt = Clock::now() - std::chrono::milliseconds(static_cast<std::int64_t>(ago));
        }
        return *this;
    }

    void Touch() { FAt = Clock::now(); }
    bool Stamped() const { return FAt.has_value(); }
    // Milliseconds since the stamp; never stamped is longer ago than anything asked.
    std::int64_t ElapsedMs() const {
        if (!FAt) {
            return INT64_MAX;
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *FAt).count();
    }
    // The local date-time of the stamp, for showing or storing; 0 when never stamped.
    TDateTime LocalTime() const { return FAt ? Now() - double(ElapsedMs()) / MSecsPerDay : 0; }

private:
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> FAt;
};
