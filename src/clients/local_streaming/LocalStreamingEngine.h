#pragma once

#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "engines/whisper/WhisperEngine.h"

namespace dictova {

// One transcription of 16 kHz mono samples, decoding from `options.offsetSeconds`, with segment
// times in seconds from the first sample. `onDecodingText` (may be empty) gets the text decoded
// so far while the call runs. Throws on failure; a stop request ends the call.
using LocalStreamingEngine = std::function<std::vector<WhisperSegment>(
    std::span<const float> samples, const WhisperDecodingOptions& options,
    const std::function<void(const std::string&)>& onDecodingText, std::stop_token stop)>;

// The loaded Whisper engine as a streaming engine, always with timed segments; the decoding
// text grows segment by segment.
LocalStreamingEngine localStreamingEngine(std::shared_ptr<WhisperEngine> engine);

}  // namespace dictova
