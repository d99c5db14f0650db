// The engine's waits that keep the application's events flowing: replies, timer ticks and
// client requests are delivered while the engine waits for something to happen.
#pragma once

#include <functional>

namespace vexo {

// Runs the event loop until the condition holds; false when the timeout (ms; negative: none)
// passes first. It wakes for every event and at least every 10 ms to look again.
bool ProcessEventsUntil(const std::function<bool()>& Condition, int Timeout = -1);

}  // namespace vexo
