/*
 * Runs a GGUF language model on the CPU through llama.cpp, from loading to sampled tokens. The
 * state sits in Impl behind one mutex, which the public methods take before touching it. A load
 * builds model, context and sampler chain; text then goes through the chat template and the
 * tokenizer, and generate feeds the tokens and samples new ones from the logits of the last one
 * fed. A stop request reaches a running decode through Impl::activeStop, which the context's abort
 * callback polls.
 */
#include "engines/llm/LlmEngine.h"

#include <algorithm>
#include <mutex>
#include <random>

#include "engines/common/EngineSupport.h"
#include "engines/llm/LlamaSupport.h"
#include "llama.h"

namespace dictova {
namespace {

EngineError contextInitFailed() {
    return EngineError(EngineError::Kind::contextInitFailed, "Failed to initialize model context");
}
EngineError decodeFailed() {
    return EngineError(EngineError::Kind::inferenceFailed, "Decoding failed during inference");
}
EngineError cancelled() {
    return EngineError(EngineError::Kind::cancelled, "Generation was cancelled");
}

// Reads the count of continuation bytes from each lead byte, checks that they are all there and
// steps over them. The two bytes C3 A9 pass; C3 alone fails, because 0 + 1 is not below the size
// of 1.
bool validUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int extra = c < 0x80             ? 0
                          : (c & 0xE0) == 0xC0 ? 1
                          : (c & 0xF0) == 0xE0 ? 2
                          : (c & 0xF8) == 0xF0 ? 3
                                               : -1;
        // -1 marks a byte that cannot start a character, such as a stray continuation byte. It has
        // to be tested before the cast to an unsigned type.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
                return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

}  // namespace

// Owns the llama.cpp handles. Its own methods take no lock, so callers hold `mutex` first. The
// abort callback keeps a pointer to this object, which therefore must stay at one address while a
// context exists.
struct LlmEngine::Impl {
    // Recursive so that a shouldStop callback can read text through the engine.
    mutable std::recursive_mutex mutex;
    llama_model* model = nullptr;
    llama_context* ctx = nullptr;
    // Belongs to the model, so it is never freed on its own and is void once the model goes.
    const llama_vocab* vocab = nullptr;
    llama_sampler* sampler = nullptr;
    std::optional<std::filesystem::path> path;
    std::string description;
    // Slots in one batch; load replaces it with the figure the context reports.
    int batchTokens = 512;
    std::stop_token activeStop;  // read by the abort callback during a decode

    // Frees the users before what they use: the context refers to the model, so the model goes
    // last. Every handle is reset to null, which makes a second call harmless.
    void release() {
        if (sampler)
            llama_sampler_free(sampler);
        if (ctx)
            llama_free(ctx);
        if (model)
            llama_model_free(model);
        sampler = nullptr;
        ctx = nullptr;
        model = nullptr;
        vocab = nullptr;
        path.reset();
        description.clear();
    }

    std::vector<LlmToken> tokenize(std::string_view text, bool addSpecial,
                                   bool parseSpecial) const {
        // The limit keeps the casts to int and the additions for the capacity below from
        // overflowing.
        if (!vocab || text.size() > static_cast<std::size_t>(INT32_MAX / 2))
            return {};
        // Room for one token per byte and a little more for special ones: 5 bytes with addSpecial
        // give 7 slots.
        int capacity = static_cast<int>(text.size()) + 1 + (addSpecial ? 1 : 0);
        std::vector<LlmToken> tokens(static_cast<std::size_t>(capacity));
        int n = llama_tokenize(vocab, text.data(), static_cast<int32_t>(text.size()), tokens.data(),
                               capacity, addSpecial, parseSpecial);
        // Covers both no tokens and the negative count that llama_tokenize returns when the buffer
        // is too small.
        if (n < 1)
            return {};
        tokens.resize(static_cast<std::size_t>(n));
        return tokens;
    }

    std::string detokenizeBytes(std::span<const LlmToken> tokens) const {
        if (!vocab)
            return {};
        std::string out;
        std::vector<char> piece(128);
        for (LlmToken t : tokens) {
            int n = llama_token_to_piece(vocab, t, piece.data(), static_cast<int32_t>(piece.size()),
                                         0, false);
            // A negative result is the size the piece needs: -200 grows the buffer to 200 bytes
            // and the call is repeated. The buffer stays that large for the tokens after it.
            if (n < 0) {
                piece.resize(static_cast<std::size_t>(-n));
                n = llama_token_to_piece(vocab, t, piece.data(), static_cast<int32_t>(piece.size()),
                                         0, false);
            }
            if (n > 0)
                out.append(piece.data(), static_cast<std::size_t>(n));
        }
        return out;
    }

    // Feeds tokens at positions from `start`, logits only for the last one.
    void decode(std::span<const LlmToken> tokens, int start, const std::stop_token& stop) {
        llama_batch batch = llama_batch_init(batchTokens, 0, 1);
        // The batch is a C structure, and the loop below can leave by throwing, so a destructor
        // frees it.
        struct Free {
            llama_batch& b;
            ~Free() { llama_batch_free(b); }
        } freeBatch{batch};
        std::size_t done = 0;
        while (done < tokens.size()) {
            if (stop.stop_requested())
                throw cancelled();
            // With 512 slots, 1200 tokens go in as 512, 512 and 176.
            const std::size_t n =
                std::min<std::size_t>(static_cast<std::size_t>(batchTokens), tokens.size() - done);
            batch.n_tokens = static_cast<int32_t>(n);
            for (std::size_t i = 0; i < n; ++i) {
                batch.token[i] = tokens[done + i];
                batch.pos[i] = start + static_cast<int>(done + i);
                batch.n_seq_id[i] = 1;
                batch.seq_id[i][0] = 0;
                // True just for the very last token over all slices. In the example of 1200 it is
                // i = 175 of the third slice, as 1024 + 175 + 1 = 1200. Sampling needs no other
                // logits.
                batch.logits[i] = (done + i + 1 == tokens.size());
            }
            // Set for the length of the call alone. Outside it the empty token never asks for a
            // stop, so an old request cannot abort a later decode.
            activeStop = stop;
            const int rc = llama_decode(ctx, batch);
            activeStop = {};
            // Looked at before the return code, because an aborted decode also returns non-zero
            // and would be reported as a failure instead of a cancellation.
            if (stop.stop_requested())
                throw cancelled();
            if (rc != 0)
                throw decodeFailed();
            done += n;
        }
    }
};

LlmEngine::LlmEngine() : impl_(std::make_unique<Impl>()) {
    llama_support::initialise();
}

LlmEngine::~LlmEngine() {
    std::lock_guard lock(impl_->mutex);
    impl_->release();
}

void LlmEngine::load(const std::filesystem::path& modelFile, const LlmLoadOptions& options,
                     const LlmSamplerOptions& samplerOptions) {
    std::lock_guard lock(impl_->mutex);
    // The old model goes before the new file is even checked, so every failure below leaves the
    // engine empty.
    impl_->release();
    const auto loadFailed = [&] {
        return EngineError(EngineError::Kind::modelLoadFailed,
                           "Failed to load model at " + modelFile.string());
    };
    std::error_code ec;
    if (!std::filesystem::is_regular_file(modelFile, ec))
        throw loadFailed();

    engine_support::clearEngineError();
    auto modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 0;
    // Model and context stay in local variables until both exist. Impl thus never holds a model
    // without a context, and isLoaded can go by the model alone.
    llama_model* model = nullptr;
    try {
        model = llama_model_load_from_file(modelFile.c_str(), modelParams);
    } catch (const std::exception&) {
        model = nullptr;
    }
    if (!model)
        throw loadFailed();

    const int threads = options.threads > 0 ? options.threads : engine_support::defaultThreads();
    auto ctxParams = llama_context_default_params();
    // The lower bounds keep a zero or negative option from becoming a huge unsigned number.
    ctxParams.n_ctx = static_cast<uint32_t>(std::max(options.contextTokens, 16));
    ctxParams.n_batch = static_cast<uint32_t>(std::max(options.batchTokens, 1));
    ctxParams.n_ubatch = ctxParams.n_batch;
    ctxParams.n_threads = threads;
    ctxParams.n_threads_batch = threads;
    // llama.cpp calls this during a decode and gives up when it returns true. Impl::decode puts
    // the current stop token where it looks.
    ctxParams.abort_callback = [](void* data) {
        return static_cast<Impl*>(data)->activeStop.stop_requested();
    };
    ctxParams.abort_callback_data = impl_.get();
    llama_context* ctx = nullptr;
    try {
        ctx = llama_init_from_model(model, ctxParams);
    } catch (const std::exception&) {
        ctx = nullptr;
    }
    if (!ctx) {
        // Impl does not own the model yet, so release would not free it.
        llama_model_free(model);
        throw contextInitFailed();
    }

    impl_->model = model;
    impl_->ctx = ctx;
    impl_->vocab = llama_model_get_vocab(model);
    impl_->path = modelFile;
    // llama.cpp holds a batch to the context size; the batch we fill must not
    // be larger, or an absurd option would allocate billions of slots.
    impl_->batchTokens = static_cast<int>(llama_n_batch(ctx));

    // The chain takes ownership of each sampler added to it, so freeing the chain frees them all.
    // The order matters: penalties and min-p shape the candidates, temperature rescales them, and
    // the draw at the end picks one.
    auto chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
    llama_sampler_chain_add(chain, llama_sampler_init_penalties(llama_vocab_n_tokens(impl_->vocab),
                                                                samplerOptions.penaltyLastN,
                                                                samplerOptions.repeatPenalty,
                                                                samplerOptions.frequencyPenalty,
                                                                samplerOptions.presencePenalty));
    llama_sampler_chain_add(
        chain,
        llama_sampler_init_min_p(samplerOptions.minP, static_cast<size_t>(samplerOptions.minKeep)));
    llama_sampler_chain_add(chain, llama_sampler_init_temp(samplerOptions.temperature));
    // Drawn once per load. A caller who needs repeatable output has to give a seed.
    const std::uint32_t seed = samplerOptions.seed ? *samplerOptions.seed : std::random_device{}();
    llama_sampler_chain_add(chain, llama_sampler_init_dist(seed));
    impl_->sampler = chain;

    char desc[256] = {};
    if (llama_model_desc(model, desc, sizeof desc) >= 1)
        impl_->description = desc;
}

void LlmEngine::unload() {
    std::lock_guard lock(impl_->mutex);
    impl_->release();
}

bool LlmEngine::isLoaded() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->model != nullptr;
}

std::optional<std::filesystem::path> LlmEngine::modelPath() const {
    std::lock_guard lock(impl_->mutex);
    // A copy made under the lock, so a later unload cannot change what the caller holds.
    return impl_->path;
}

std::string LlmEngine::description() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->description;
}

int LlmEngine::contextTokens() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->ctx ? static_cast<int>(llama_n_ctx(impl_->ctx)) : 0;
}

std::optional<std::string> LlmEngine::applyChatTemplate(const std::vector<LlmChatMessage>& messages,
                                                        bool addAssistant) const {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->model)
        throw contextInitFailed();
    const char* tmpl = llama_model_chat_template(impl_->model, nullptr);
    // llama.cpp would format with ChatML in place of a missing template; a
    // model that has none was not trained on that.
    if (!tmpl)
        return std::nullopt;
    // The entries point into `messages`, which must stay unchanged until both template calls are
    // done.
    std::vector<llama_chat_message> chat;
    for (const auto& m : messages)
        chat.push_back({m.role.c_str(), m.content.c_str()});
    // With no buffer this call just measures. A result below 1 means that the template is not one
    // llama.cpp can apply.
    const int n =
        llama_chat_apply_template(tmpl, chat.data(), chat.size(), addAssistant, nullptr, 0);
    if (n < 1)
        return std::nullopt;
    // One byte more than measured, all zero, so the text is terminated when it is read back as a C
    // string: 90 bytes get a buffer of 91.
    std::vector<char> buffer(static_cast<std::size_t>(n) + 1, '\0');
    const int written =
        llama_chat_apply_template(tmpl, chat.data(), chat.size(), addAssistant, buffer.data(),
                                  static_cast<int32_t>(buffer.size()));
    if (written < 1)
        throw EngineError(EngineError::Kind::templateFailed, "Failed to apply chat template");
    return std::string(buffer.data());
}

std::vector<LlmToken> LlmEngine::tokenize(std::string_view text, bool addSpecial,
                                          bool parseSpecial) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tokenize(text, addSpecial, parseSpecial);
}

std::string LlmEngine::detokenize(std::span<const LlmToken> tokens) const {
    std::lock_guard lock(impl_->mutex);
    std::string text = impl_->detokenizeBytes(tokens);
    // A token can end in the middle of a character, so a partial sequence may give an empty string
    // here while detokenizeBytes still returns its bytes.
    return validUtf8(text) ? text : std::string();
}

std::string LlmEngine::detokenizeBytes(std::span<const LlmToken> tokens) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->detokenizeBytes(tokens);
}

bool LlmEngine::isEndOfGeneration(LlmToken token) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->vocab && llama_vocab_is_eog(impl_->vocab, token);
}

void LlmEngine::clearContext() {
    std::lock_guard lock(impl_->mutex);
    // `false` forgets the cells but leaves their data buffers as they are.
    if (impl_->ctx)
        llama_memory_clear(llama_get_memory(impl_->ctx), false);
}

std::vector<LlmToken> LlmEngine::generate(std::span<const LlmToken> prompt,
                                          const LlmGenerateOptions& options, std::stop_token stop) {
    // Held for the whole generation, shouldStop included. Calls from other threads wait, while the
    // callback, on this same thread, can enter again.
    std::lock_guard lock(impl_->mutex);
    auto& d = *impl_;
    if (!d.model || !d.ctx || !d.vocab || !d.sampler)
        throw contextInitFailed();
    if (prompt.empty())
        throw EngineError(EngineError::Kind::tokenizationFailed, "Failed to tokenize input");
    const int nCtx = static_cast<int>(llama_n_ctx(d.ctx));
    const int nVocab = llama_vocab_n_tokens(d.vocab);
    // Token ids come from the caller, so they are checked against the vocabulary before llama.cpp
    // sees them.
    for (LlmToken t : prompt) {
        if (t < 0 || t >= nVocab)
            throw EngineError(EngineError::Kind::invalidInput, "The prompt holds an unknown token");
    }
    // The prompt must leave at least one position free: in a context of 4096, 4095 tokens pass and
    // 4096 are refused.
    if (static_cast<long>(prompt.size()) >= nCtx) {
        throw EngineError(EngineError::Kind::invalidInput,
                          "The prompt (" + std::to_string(prompt.size()) +
                              " tokens) does not fit the model's context of " +
                              std::to_string(nCtx) + " tokens");
    }

    // The prompt is fed from position 0, so cells of an earlier generation must not remain.
    llama_memory_clear(llama_get_memory(d.ctx), false);
    // The penalties remember sampled tokens. Resetting in a destructor clears them after an
    // exception too, so the next generation starts fresh.
    struct ResetSampler {
        llama_sampler* s;
        ~ResetSampler() { llama_sampler_reset(s); }
    } reset{d.sampler};

    d.decode(prompt, 0, stop);
    int position = static_cast<int>(prompt.size());
    // A prompt of 4000 tokens in a context of 4096 leaves 96, even if 512 were asked for. A limit
    // of zero or less skips the loop and returns no tokens.
    const int budget = std::min(options.maxNewTokens, nCtx - position);
    std::vector<LlmToken> generated;
    // `used` counts sampled tokens, not the size of `generated`, so a callback that shortens the
    // list does not gain extra rounds.
    for (int used = 0; used < budget; ++used) {
        if (stop.stop_requested())
            throw cancelled();
        // Index -1 takes the last logits computed, those of the prompt's end or of the token fed
        // in the round before.
        const LlmToken next = llama_sampler_sample(d.sampler, d.ctx, -1);
        if (llama_vocab_is_eog(d.vocab, next))
            break;
        generated.push_back(next);
        if (options.shouldStop && options.shouldStop(generated))
            break;
        // Nothing will be sampled after the last token, so feeding it would be wasted work.
        if (used + 1 == budget)
            break;
        const LlmToken one[] = {next};
        d.decode(one, position, stop);
        ++position;
    }
    return generated;
}

}  // namespace dictova
