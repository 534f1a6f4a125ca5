/*
 * Runs the final transcription over the audio left after the last settled segment. The engine gets
 * the samples with their pre-roll, segments that only repeat settled text are removed, and the
 * rest is joined and trimmed. A missing engine, a standard exception from it and a blank result
 * all come back as no text.
 */
#include "clients/local_streaming/TailPass.h"

#include <chrono>
#include <exception>

#include "clients/local_streaming/LocalStreamingCoordinator.h"
#include "clients/local_streaming/StreamingText.h"
#include "core/log/DictovaLog.h"
#include "core/rules/Graphemes.h"

namespace dictova {

std::optional<std::string> transcribeTailAudio(const LocalStreamingEngine& engine,
                                               const TailContext& context, std::stop_token stop) {
    if (!engine) {
        return std::nullopt;
    }
    const auto& log = DictovaLog::transcription();
    log.notice("[TailPass] Starting on %.1fs of audio (preRoll=%.1fs)",
               static_cast<double>(context.samples.size()) / LocalStreamingCoordinator::sampleRate,
               static_cast<double>(context.preRollSeconds));
    const auto started = std::chrono::steady_clock::now();
    std::vector<WhisperSegment> segments;
    try {
        segments = engine(context.samples, context.options, {}, stop);
    } catch (const std::exception& error) {
        log.error("[TailPass] Failed: %s", std::string(error.what()));
        return std::nullopt;
    }
    if (context.preRollSeconds > 0) {
        // The pre-roll is only there to give the engine context; a segment ending within it
        // repeats text that was already settled.
        const auto before = segments.size();
        // Segment times count from the start of the samples, pre-roll included. With a pre-roll of
        // 1.0 s, a segment ending at 0.9 or exactly 1.0 is dropped, while one from 0.8 to 1.4 is
        // kept whole, early words included. The negated comparison also drops an end time that is
        // not a number.
        std::erase_if(segments, [&](const WhisperSegment& segment) {
            return !(segment.end > context.preRollSeconds);
        });
        if (segments.size() < before) {
            log.notice("[TailPass] Filtered %ld pre-roll segment(s)",
                       static_cast<long>(before - segments.size()));
        }
    }
    std::string text = streaming_text::trimmed(streaming_text::joined(segments));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    log.notice("[TailPass] Completed in %.2fs, text=%ld chars", elapsed.count(),
               static_cast<long>(text::characterCount(text)));
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace dictova
