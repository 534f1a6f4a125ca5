/*
 * Transcribes audio with a Parakeet ggml model on the CPU. The constructor loads the model into
 * Impl, whose mutex lets one transcription at a time use the context. A call checks the samples,
 * runs the model with callbacks that share a CallState, then reads segments and tokens back from
 * the context while still holding the lock, since the next run would replace them.
 */
#include "engines/parakeet/ParakeetEngine.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "engines/common/EngineSupport.h"
#include "engines/whisper/EngineLog.h"
#include "engines/whisper/GgmlModelFile.h"
#include "engines/whisper/LoadedModel.h"
#include "parakeet.h"

namespace dictova {
namespace {

// Token times are mel frames of 10 ms.
double seconds(int64_t frames) {
    // 250 frames are 2.5 seconds.
    return static_cast<double>(frames) / 100.0;
}

// Reaches the C callbacks through their user data pointer. It lives on the stack of transcribe and
// must outlast the parakeet_full call.
struct CallState {
    const ParakeetOptions* options = nullptr;
    std::stop_token stop;
    // Highest percentage passed on so far.
    int reported = 0;
};

}  // namespace

struct ParakeetEngine::Impl : LoadedModel<parakeet_context, parakeet_free> {};

ParakeetEngine::ParakeetEngine(const std::filesystem::path& modelFile)
    : impl_(std::make_unique<Impl>()) {
    impl_->load(modelFile, ggml_file::Flavour::parakeet, "Parakeet model", [](const char* path) {
        auto params = parakeet_context_default_params();
        params.use_gpu = false;
        return parakeet_init_from_file_with_params(path, params);
    });
}

ParakeetEngine::~ParakeetEngine() = default;

const std::filesystem::path& ParakeetEngine::modelFile() const {
    return impl_->file;
}

ParakeetResult ParakeetEngine::transcribe(std::span<const float> samples,
                                          const ParakeetOptions& options, std::stop_token stop) {
    ParakeetResult result;
    // Emptiness is tested first, so checkSamples never gets an empty span.
    if (samples.empty() ||
        engine_support::checkSamples(samples, "Parakeet") == engine_support::SampleCheck::silent) {
        return result;
    }
    // parakeet_full takes the count as an int. At 16 kHz that limit is about 37 hours.
    if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        throw EngineError(EngineError::Kind::invalidInput, "Parakeet: the audio is too long");
    }

    std::lock_guard lock(impl_->mutex);
    // The stop may have been requested while this call waited for the lock.
    if (stop.stop_requested())
        throw EngineError(EngineError::Kind::cancelled, "Parakeet transcription was cancelled");

    CallState call{&options, stop, 0};
    auto params = parakeet_full_default_params(PARAKEET_SAMPLING_GREEDY);
    if (options.threads > 0)
        params.n_threads = options.threads;
    params.abort_callback = [](void* data) {
        return static_cast<CallState*>(data)->stop.stop_requested();
    };
    params.abort_callback_user_data = &call;
    // The sense is the reverse of the abort callback: true means go on, hence the negation.
    params.encoder_begin_callback = [](parakeet_context*, parakeet_state*, void* data) {
        return !static_cast<CallState*>(data)->stop.stop_requested();
    };
    params.encoder_begin_callback_user_data = &call;
    // Installed just when there is a receiver, because the callback calls onProgress without a
    // check.
    if (options.onProgress) {
        params.progress_callback = [](parakeet_context*, parakeet_state*, int progress,
                                      void* data) {
            auto* c = static_cast<CallState*>(data);
            // Lets rising values through and drops the rest: 10, 10, 20, 15 arrive as 10 and 20. A
            // 0 is not reported.
            if (progress > c->reported) {
                c->reported = progress;
                c->options->onProgress(progress);
            }
        };
        params.progress_callback_user_data = &call;
    }

    engine_support::clearEngineError();
    int rc = 0;
    try {
        rc = parakeet_full(impl_->ctx, params, samples.data(), static_cast<int>(samples.size()));
    } catch (const std::exception& e) {
        throw EngineError(EngineError::Kind::inferenceFailed,
                          std::string("Parakeet transcription failed: ") + e.what());
    }
    // Comes before the return code, so an aborted run counts as cancelled and not as failed. A
    // stop that arrives just as the run ends also discards the result.
    if (stop.stop_requested())
        throw EngineError(EngineError::Kind::cancelled, "Parakeet transcription was cancelled");
    if (rc != 0) {
        throw EngineError(EngineError::Kind::inferenceFailed,
                          "Parakeet transcription failed (code " + std::to_string(rc) + ")" +
                              engine_support::engineErrorSuffix());
    }

    std::string text;
    const int nSegments = parakeet_full_n_segments(impl_->ctx);
    for (int i = 0; i < nSegments; ++i) {
        if (const char* t = parakeet_full_get_segment_text(impl_->ctx, i))
            text += t;
        const int nTokens = parakeet_full_n_tokens(impl_->ctx, i);
        for (int j = 0; j < nTokens; ++j) {
            const auto data = parakeet_full_get_token_data(impl_->ctx, i, j);
            const char* piece = parakeet_token_to_str(impl_->ctx, data.id);
            char buffer[256] = {};
            const int n =
                piece ? parakeet_token_to_text(piece, result.tokens.empty(), buffer, sizeof buffer)
                      : 0;
            (void)n;
            // A token without a piece is still added with its times; the zeroed buffer gives it an
            // empty text.
            result.tokens.push_back({std::string(buffer), seconds(data.t0), seconds(data.t1),
                                     data.p, data.is_word_start});
        }
    }
    result.text = engine_support::trimmedText(text);
    return result;
}

}  // namespace dictova
