#include "clients/local_streaming/LocalStreamingEngine.h"

#include <utility>

#include "clients/local_streaming/StreamingText.h"

namespace dictova {

LocalStreamingEngine localStreamingEngine(std::shared_ptr<WhisperEngine> engine) {
    return [engine = std::move(engine)](
               std::span<const float> samples, const WhisperDecodingOptions& options,
               const std::function<void(const std::string&)>& onText, std::stop_token stop) {
        WhisperDecodingOptions passOptions = options;
        // Settling and the tail's pre-roll go by segment times. Without timestamps whisper.cpp
        // decodes a whole window as one segment that starts at 0 whatever the offset, so
        // nothing would ever settle and the pre-roll could not be told apart.
        passOptions.timestamps = true;
        std::string soFar;
        if (onText) {
            // The engine reports progress as a percentage only; the text decoded so far grows
            // with each finished segment.
            passOptions.onSegment = [&soFar, &onText,
                                     previous = options.onSegment](const WhisperSegment& segment) {
                if (previous) {
                    previous(segment);
                }
                const std::string text = streaming_text::trimmed(segment.text);
                if (!soFar.empty() && !text.empty()) {
                    soFar += ' ';
                }
                soFar += text;
                onText(soFar);
            };
        }
        return engine->transcribe(samples, passOptions, stop).segments;
    };
}

}  // namespace dictova
