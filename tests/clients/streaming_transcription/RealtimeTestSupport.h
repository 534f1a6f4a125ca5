// Reading a realtime service's events in tests: each event as one line of text, so a whole
// session compares as a list.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "arch/AsyncStream.h"
#include "core/records/RealtimeASREvent.h"

namespace dictova {

// "started:<id>", "partial:<text>", "committed:<text>", "error:<kind>:<message>",
// "disconnected".
std::string describe(const RealtimeASREvent& event);

// The events up to and including the first one described as `last`, or all that came within
// `timeout`.
std::vector<std::string> eventsUntil(AsyncStream<RealtimeASREvent>& events, const std::string& last,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace dictova
