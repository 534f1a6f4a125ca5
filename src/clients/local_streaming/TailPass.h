#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "clients/local_streaming/LocalStreamingEngine.h"
#include "clients/local_streaming/LocalStreamingEvent.h"

namespace dictova {

// Transcribes the tail of a run in one piece. Segments that end within the pre-roll belong to
// text that was already settled and are left out. None when nothing is left or the engine
// fails (logged); it never throws.
std::optional<std::string> transcribeTailAudio(const LocalStreamingEngine& engine,
                                               const TailContext& context,
                                               std::stop_token stop = {});

}  // namespace dictova
