// The wait that keeps the application's events flowing: replies, timer ticks and requests are
// delivered while the caller waits for something to happen. Engine and client both wait this
// way, so a reader finds every nested event loop by looking for this one function.
#pragma once

#include <functional>

// Runs the event loop until the condition holds; false when the timeout (ms; negative: none)
// passes first. It wakes for every event and at least every 10 ms to look again.
bool ProcessEventsUntil(const std::function<bool()>& Condition, int Timeout = -1);
