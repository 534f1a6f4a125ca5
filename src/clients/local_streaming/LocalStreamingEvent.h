#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arch/AsyncStream.h"
#include "engines/whisper/WhisperEngine.h"

namespace dictova {

// What a local streaming run tells the dictation while the user speaks.
struct LocalStreamingEvent {
    enum class Kind {
        confirmedText,        // every settled segment so far, joined with one space
        partialText,          // the segments of the latest pass that are not settled yet
        currentDecodingText,  // what the engine is decoding right now
        error,                // the loop failed and ends; `text` is the error's message
    };
    Kind kind = Kind::partialText;
    std::string text;
    std::exception_ptr error;

    static LocalStreamingEvent confirmedText(std::string text) {
        return {Kind::confirmedText, std::move(text), nullptr};
    }
    static LocalStreamingEvent partialText(std::string text) {
        return {Kind::partialText, std::move(text), nullptr};
    }
    static LocalStreamingEvent currentDecodingText(std::string text) {
        return {Kind::currentDecodingText, std::move(text), nullptr};
    }

    friend bool operator==(const LocalStreamingEvent& a, const LocalStreamingEvent& b) {
        return a.kind == b.kind && a.text == b.text;
    }
};

// The audio after the last settled segment, with up to a second before it, for one final pass.
struct TailContext {
    std::vector<float> samples;  // 16 kHz mono
    std::string unconfirmedText;
    WhisperDecodingOptions options;
    // Seconds at the start of `samples` that lie before the last settled end.
    float preRollSeconds = 0;
};

struct LocalStreamingStopResult {
    std::optional<std::string> instantText;
    std::optional<TailContext> tailContext;
};

using LocalStreamingEventStream = AsyncStream<LocalStreamingEvent>;

}  // namespace dictova
