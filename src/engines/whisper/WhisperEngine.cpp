/*
 * Runs whisper.cpp over 16 kHz samples and returns the segments and a language code. The
 * constructor loads the model into one context that later calls share; transcribe checks options
 * and audio first, then takes the model's lock, fills in the library's parameters and makes a
 * single blocking whisper_full call. While that call runs, the library calls back with a pointer
 * to a CallState on the stack, which leads to the stop token and the caller's own callbacks. The
 * segments are read out of the context before the lock is released, because the next run replaces
 * them.
 */
#include "engines/whisper/WhisperEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <thread>

#include "engines/common/EngineSupport.h"
#include "engines/whisper/EngineLog.h"
#include "engines/whisper/GgmlModelFile.h"
#include "engines/whisper/LoadedModel.h"
#include "whisper.h"

namespace dictova {
namespace {

// whisper.cpp counts time in steps of 10 ms.
double seconds(int64_t t) {
    // A t of 250 is 2.5 s.
    return static_cast<double>(t) / 100.0;
}

// Models with two decoder layers (the distilled ones) make whisper.cpp drop
// timestamps, and their segments then carry nonsense times (seen: -1007 s).
WhisperSegment segmentWithin(double t0, double t1, std::string text, double duration) {
    // The clamped start is the lower bound for the end, so a segment never ends before it starts:
    // with a duration of 5, times of -1007 and 7 become 0 and 5.
    const double start = std::clamp(t0, 0.0, duration);
    return {start, std::clamp(t1, start, std::max(start, duration)), std::move(text)};
}

// Upper limit for the number of temperature increments between the starting temperature and 1.
constexpr int maxFallbackSteps = 100;

// What the library's callbacks receive as their void pointer; they are plain function pointers and
// so cannot capture anything. It borrows the caller's options and lives only as long as one
// transcribe call.
struct CallState {
    const WhisperDecodingOptions* options = nullptr;
    std::stop_token stop;
    // Highest percentage passed on so far. Starting from 0 means that a progress of 0 is not
    // reported.
    int reported = 0;
    // Length of the whole audio in seconds, the upper bound for the times of segments reported
    // early.
    double duration = 0;
};

}  // namespace

// Joins without a separator, so a space between two segments has to come from their own texts.
std::string WhisperResult::text() const {
    std::string joined;
    for (const auto& s : segments)
        joined += s.text;
    return engine_support::trimmedText(joined);
}

// Deriving from LoadedModel here keeps whisper.h out of the public header; whisper_free runs when
// the Impl is destroyed.
struct WhisperEngine::Impl : LoadedModel<whisper_context, whisper_free> {};

WhisperEngine::WhisperEngine(const std::filesystem::path& modelFile)
    : impl_(std::make_unique<Impl>()) {
    impl_->load(modelFile, ggml_file::Flavour::whisper, "Whisper model", [](const char* path) {
        auto params = whisper_context_default_params();
        // The library's default asks for a GPU; this keeps the model on the processor.
        params.use_gpu = false;
        return whisper_init_from_file_with_params(path, params);
    });
}

// Defined here because unique_ptr can delete Impl only where the type is complete.
WhisperEngine::~WhisperEngine() = default;

bool WhisperEngine::isMultilingual() const {
    return whisper_is_multilingual(impl_->ctx) != 0;
}

std::string WhisperEngine::modelType() const {
    return whisper_model_type_readable(impl_->ctx);
}

const std::filesystem::path& WhisperEngine::modelFile() const {
    return impl_->file;
}

WhisperResult WhisperEngine::transcribe(std::span<const float> samples,
                                        const WhisperDecodingOptions& options,
                                        std::stop_token stop) {
    if (!(options.offsetSeconds >= 0)) {  // NaN too: it would become a random offset
        throw EngineError(EngineError::Kind::invalidInput,
                          "Whisper: the start offset is negative or not a number");
    }
    // whisper.cpp lists the fallback temperatures up to 1 in steps of the
    // increment; a non-finite start or a step too small to move a float makes
    // that list endless.
    if (!(options.temperature >= 0 && options.temperature <= 1)) {
        throw EngineError(EngineError::Kind::invalidInput,
                          "Whisper: the temperature must be a number from 0 to 1");
    }
    // From 0.5, a step of 0.01 needs 50 increments and passes, while 0.004 needs 125 and is
    // refused. A step of 0 never reaches the division.
    if (!std::isfinite(options.temperatureIncrement) || options.temperatureIncrement < 0 ||
        (options.temperatureIncrement > 0 &&
         (1.0f - options.temperature) / options.temperatureIncrement > maxFallbackSteps)) {
        throw EngineError(EngineError::Kind::invalidInput,
                          "Whisper: the temperature step must be 0 (no fallback) or large enough "
                          "for at most " +
                              std::to_string(maxFallbackSteps) + " fallback steps");
    }
    // No language, an empty one and "auto" all mean detection and skip the lookup, which gives a
    // negative id for an unknown code.
    if (options.language && !options.language->empty() && *options.language != "auto" &&
        whisper_lang_id(options.language->c_str()) < 0) {
        throw EngineError(EngineError::Kind::invalidInput,
                          "Whisper: unknown language \"" + *options.language + "\"");
    }
    WhisperResult result;
    // 24000 samples last 1.5 s; with an offset of 1.45 s only 0.05 s remain, and the result below
    // stays empty.
    const double duration = static_cast<double>(samples.size()) / sampleRate;
    // Under a tenth of a second there is nothing to hear, and whisper.cpp fails
    // to detect a language in it.
    if (duration - options.offsetSeconds < 0.1 ||
        engine_support::checkSamples(samples, "Whisper") == engine_support::SampleCheck::silent) {
        // The language is left empty here even if the caller asked for one.
        return result;
    }
    // whisper_full takes the sample count as an int, which ends at about 37 hours of audio.
    if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw EngineError(EngineError::Kind::invalidInput, "Whisper: the audio is too long");
    }

    // Held until the segments are copied out. The callbacks run under it, so onProgress and
    // onSegment must not call transcribe on the same engine.
    std::lock_guard lock(impl_->mutex);
    // The wait for the lock can last as long as another transcription, and the stop may have come
    // meanwhile.
    if (stop.stop_requested())
        throw EngineError(EngineError::Kind::cancelled, "Whisper transcription was cancelled");

    CallState call{&options, stop, 0, duration};
    auto params =
        whisper_full_default_params(options.strategy == WhisperDecodingOptions::Strategy::beamSearch
                                        ? WHISPER_SAMPLING_BEAM_SEARCH
                                        : WHISPER_SAMPLING_GREEDY);
    params.n_threads = options.threads > 0
                           ? options.threads
                           : std::min(4, static_cast<int>(std::thread::hardware_concurrency()));
    // The offset is below the audio's length by now, at most about 134 million ms, so the cast
    // fits an int.
    params.offset_ms = static_cast<int>(options.offsetSeconds * 1000.0);
    params.translate = options.task == WhisperDecodingOptions::Task::translate;
    params.no_timestamps = !options.timestamps;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.print_special = false;
    // The parameters keep only a raw pointer, so this string has to outlive whisper_full.
    const std::string language =
        options.language && !options.language->empty() ? *options.language : std::string("auto");
    params.language = language.c_str();
    // When set, whisper_full returns after detecting the language and transcribes nothing.
    params.detect_language = false;
    params.initial_prompt = options.initialPrompt.empty() ? nullptr : options.initialPrompt.c_str();
    params.temperature = options.temperature;
    params.temperature_inc = options.temperatureIncrement;
    params.entropy_thold = options.entropyThreshold;
    params.logprob_thold = options.logProbThreshold;
    params.no_speech_thold = options.noSpeechThreshold;
    params.greedy.best_of = options.bestOf;
    params.beam_search.beam_size = options.beamSize;
    params.suppress_blank = options.suppressBlank;
    params.suppress_nst = options.suppressNonSpeechTokens;

    // Here true means abort; the encoder callback below has the opposite sense, where false ends
    // the run.
    params.abort_callback = [](void* data) {
        return static_cast<CallState*>(data)->stop.stop_requested();
    };
    params.abort_callback_user_data = &call;
    params.encoder_begin_callback = [](whisper_context*, whisper_state*, void* data) {
        return !static_cast<CallState*>(data)->stop.stop_requested();
    };
    params.encoder_begin_callback_user_data = &call;
    if (options.onProgress) {
        params.progress_callback = [](whisper_context*, whisper_state*, int progress, void* data) {
            auto* c = static_cast<CallState*>(data);
            // Passes on increases only: 10, 10, 20 reaches the caller as 10, 20.
            if (progress > c->reported) {
                c->reported = progress;
                c->options->onProgress(progress);
            }
        };
        params.progress_callback_user_data = &call;
    }
    if (options.onSegment) {
        params.new_segment_callback = [](whisper_context* ctx, whisper_state* state, int nNew,
                                         void* data) {
            auto* c = static_cast<CallState*>(data);
            const int n = whisper_full_n_segments_from_state(state);
            // The new segments are the last nNew of n: with n = 5 and nNew = 2, these are 3 and 4.
            for (int i = std::max(0, n - nNew); i < n; ++i) {
                c->options->onSegment(
                    segmentWithin(seconds(whisper_full_get_segment_t0_from_state(state, i)),
                                  seconds(whisper_full_get_segment_t1_from_state(state, i)),
                                  whisper_full_get_segment_text_from_state(state, i), c->duration));
            }
            (void)ctx;
        };
        params.new_segment_callback_user_data = &call;
    }

    engine_support::clearEngineError();
    int rc = 0;
    try {
        rc = whisper_full(impl_->ctx, params, samples.data(), static_cast<int>(samples.size()));
    } catch (const std::exception& e) {
        throw EngineError(EngineError::Kind::inferenceFailed,
                          std::string("Whisper transcription failed: ") + e.what());
    }
    // Tested before the return code, since an aborted run also returns an error and would be
    // reported as a failure. A stop that arrives as the run finishes discards its result.
    if (stop.stop_requested())
        throw EngineError(EngineError::Kind::cancelled, "Whisper transcription was cancelled");
    if (rc != 0) {
        throw EngineError(EngineError::Kind::inferenceFailed,
                          "Whisper transcription failed (code " + std::to_string(rc) + ")" +
                              engine_support::engineErrorSuffix());
    }

    const int n = whisper_full_n_segments(impl_->ctx);
    for (int i = 0; i < n; ++i) {
        result.segments.push_back(segmentWithin(seconds(whisper_full_get_segment_t0(impl_->ctx, i)),
                                                seconds(whisper_full_get_segment_t1(impl_->ctx, i)),
                                                whisper_full_get_segment_text(impl_->ctx, i),
                                                duration));
    }
    const int lang = whisper_full_lang_id(impl_->ctx);
    if (n > 0 && lang >= 0)
        result.language = whisper_lang_str(lang);
    return result;
}

}  // namespace dictova
