// Event-driven tests wait on a condition with a deadline, never on a fixed sleep.
#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

// Runs the Qt event loop until `condition` holds or `timeout` passes; returns whether it held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the event loop for the given time (for asserting that something does NOT happen).
void ProcessEventsFor(std::chrono::milliseconds duration);

}  // namespace testsupport
