/*
 * Transcribes speech with a Qwen3 language model and a separate audio projector, both on the CPU
 * through llama.cpp and mtmd. The constructor loads the model, its context, the projector and a
 * greedy sampler, in that order. A transcription wraps the audio in a chat prompt, feeds it chunk
 * by chunk, samples the answer token by token and strips the model's markup from it. One mutex
 * serialises the runs, and activeStop carries the stop request into a running decode.
 */
#include "engines/qwen3/Qwen3Engine.h"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "engines/common/EngineSupport.h"
#include "engines/llm/LlamaSupport.h"
#include "llama.h"
#include "mtmd-helper.h"
#include "mtmd.h"

namespace dictova {
namespace {

// Names as they are written into the prompt; "fil" and "tl" share one. Keep the 31 in step with
// the rows: with a row too few, the last entry would hold null pointers that the lookup compares
// against.
constexpr std::array<std::pair<const char*, const char*>, 31> languages{{
    {"zh", "Chinese"},    {"en", "English"},    {"yue", "Cantonese"}, {"ar", "Arabic"},
    {"de", "German"},     {"fr", "French"},     {"es", "Spanish"},    {"pt", "Portuguese"},
    {"id", "Indonesian"}, {"it", "Italian"},    {"ko", "Korean"},     {"ru", "Russian"},
    {"th", "Thai"},       {"vi", "Vietnamese"}, {"ja", "Japanese"},   {"tr", "Turkish"},
    {"hi", "Hindi"},      {"ms", "Malay"},      {"nl", "Dutch"},      {"sv", "Swedish"},
    {"da", "Danish"},     {"fi", "Finnish"},    {"pl", "Polish"},     {"cs", "Czech"},
    {"fil", "Filipino"},  {"tl", "Filipino"},   {"fa", "Persian"},    {"el", "Greek"},
    {"ro", "Romanian"},   {"hu", "Hungarian"},  {"mk", "Macedonian"},
}};

EngineError cancelled() {
    return EngineError(EngineError::Kind::cancelled, "Qwen3 transcription was cancelled");
}

// Looks at the first four bytes, so a file of another format is reported as invalid with its path
// instead of as a failed load.
void requireGguf(const std::filesystem::path& file, const char* what) {
    engine_support::requireModelFile(file, what, 24);
    if (engine_support::readPrefix(file, 4) != "GGUF") {
        throw EngineError(EngineError::Kind::modelInvalid,
                          std::string(what) + " is not a GGUF file: " + file.string(), file);
    }
}

// The model answers "language <Name><asr_text><transcript>"; a hinted
// language is already part of the prompt.
std::string transcriptOf(std::string raw) {
    static constexpr std::string_view marker = "<asr_text>";
    // The last marker counts, so whatever stands before it is dropped: "language
    // English<asr_text>Hello" gives "Hello".
    if (const auto at = raw.rfind(marker); at != std::string::npos)
        raw = raw.substr(at + marker.size());
    else if (raw.rfind("language ", 0) == 0)
        raw.clear();  // the model stopped before the text
    // Cuts out each "<|...|>" group, and everything from an opening that is never closed. In
    // "a<|x|>b" the opening is at 1 and the close at 4, so 4 + 2 - 1 = 5 characters go and "ab"
    // remains. Each pass removes text, so the loop ends.
    for (std::size_t open; (open = raw.find("<|")) != std::string::npos;) {
        const auto close = raw.find("|>", open);
        raw.erase(open, close == std::string::npos ? std::string::npos : close + 2 - open);
    }
    const auto b = raw.find_first_not_of(" \t\r\n");
    // Nothing but white space; the subtraction below needs a real start.
    if (b == std::string::npos)
        return {};
    return raw.substr(b, raw.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

// Owns the handles of one engine. The context's abort callback points at this object, so it must
// not move while the context exists.
struct Qwen3Engine::Impl {
    std::mutex mutex;
    llama_model* model = nullptr;
    llama_context* ctx = nullptr;
    mtmd_context* mtmd = nullptr;
    llama_sampler* sampler = nullptr;
    // Used for the context's batch sizes and again when chunks are fed, so the two agree.
    int batchTokens = 512;
    // Holds the caller's token during a decode and is empty otherwise.
    std::stop_token activeStop;

    // Also cleans up after a constructor that throws halfway, as impl_ is complete by then; the
    // null checks are for handles not yet made. The projector and the context are built on the
    // model, so the model goes last.
    ~Impl() {
        if (sampler)
            llama_sampler_free(sampler);
        if (mtmd)
            mtmd_free(mtmd);
        if (ctx)
            llama_free(ctx);
        if (model)
            llama_model_free(model);
    }
};

// Matches the part before the first "-" or "_" in lower case, so "pt-BR" is looked up as "pt" and
// gives "Portuguese". An unknown code gives no name.
std::optional<std::string> Qwen3Engine::languageName(const std::string& code) {
    std::string lower = code;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (const auto dash = lower.find_first_of("-_"); dash != std::string::npos)
        lower.resize(dash);
    for (const auto& [c, name] : languages) {
        if (lower == c)
            return std::string(name);
    }
    return std::nullopt;
}

Qwen3Engine::Qwen3Engine(const std::filesystem::path& modelFile,
                         const std::filesystem::path& projectorFile,
                         const Qwen3LoadOptions& options)
    : impl_(std::make_unique<Impl>()) {
    llama_support::initialise();
    // Both files are checked before either is loaded, so a bad projector does not first cost the
    // loading of the model.
    requireGguf(modelFile, "Qwen3 model");
    requireGguf(projectorFile, "Qwen3 audio projector");

    engine_support::clearEngineError();
    auto modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 0;
    try {
        impl_->model = llama_model_load_from_file(modelFile.c_str(), modelParams);
    } catch (const std::exception&) {
        impl_->model = nullptr;
    }
    if (!impl_->model) {
        throw EngineError(EngineError::Kind::modelLoadFailed,
                          "Qwen3 model could not be loaded" + engine_support::engineErrorSuffix() +
                              ": " + modelFile.string());
    }

    const int threads = options.threads > 0 ? options.threads : engine_support::defaultThreads();
    auto ctxParams = llama_context_default_params();
    // The lower bound also keeps a negative option from turning into a huge unsigned number.
    ctxParams.n_ctx = static_cast<uint32_t>(std::max(options.contextTokens, 256));
    ctxParams.n_batch = static_cast<uint32_t>(impl_->batchTokens);
    ctxParams.n_ubatch = static_cast<uint32_t>(impl_->batchTokens);
    ctxParams.n_threads = threads;
    ctxParams.n_threads_batch = threads;
    // Polled by llama.cpp during a decode; true makes it give up.
    ctxParams.abort_callback = [](void* data) {
        return static_cast<Impl*>(data)->activeStop.stop_requested();
    };
    ctxParams.abort_callback_data = impl_.get();
    try {
        impl_->ctx = llama_init_from_model(impl_->model, ctxParams);
    } catch (const std::exception&) {
        impl_->ctx = nullptr;
    }
    if (!impl_->ctx)
        throw EngineError(EngineError::Kind::contextInitFailed,
                          "Failed to initialize model context");

    auto mparams = mtmd_context_params_default();
    mparams.use_gpu = false;
    mparams.print_timings = false;
    mparams.n_threads = threads;
    mparams.warmup = false;
    // Cleared again so that a line logged while the model or context was set up does not end up in
    // the projector's error message.
    engine_support::clearEngineError();
    try {
        impl_->mtmd = mtmd_init_from_file(projectorFile.c_str(), impl_->model, mparams);
    } catch (const std::exception&) {
        impl_->mtmd = nullptr;
    }
    if (!impl_->mtmd) {
        throw EngineError(EngineError::Kind::modelLoadFailed,
                          "Qwen3 audio projector could not be loaded" +
                              engine_support::engineErrorSuffix() + ": " + projectorFile.string());
    }
    // A projector can load well and yet serve images alone, so its audio support is asked for
    // separately.
    if (!mtmd_support_audio(impl_->mtmd)) {
        throw EngineError(EngineError::Kind::modelInvalid,
                          "Qwen3 audio projector has no audio encoder: " + projectorFile.string(),
                          projectorFile);
    }
    // Takes the likeliest token each time, with no random draw, so no seed is needed.
    impl_->sampler = llama_sampler_init_greedy();
}

Qwen3Engine::~Qwen3Engine() = default;

std::string Qwen3Engine::transcribe(std::span<const float> samples, const Qwen3Options& options,
                                    std::stop_token stop) {
    if (samples.empty() ||
        engine_support::checkSamples(samples, "Qwen3") == engine_support::SampleCheck::silent) {
        return {};
    }
    // Checked before the lock, so a bad request fails without waiting for a running transcription.
    if (options.maxNewTokens < 1)
        throw EngineError(EngineError::Kind::invalidInput, "Qwen3: no room for new tokens");

    std::lock_guard lock(impl_->mutex);
    auto& d = *impl_;
    // The wait for the lock may have been long enough for a stop request to arrive.
    if (stop.stop_requested())
        throw cancelled();
    // Each transcription is independent and starts at position 0, so nothing of the one before may
    // stay in the context.
    llama_memory_clear(llama_get_memory(d.ctx), true);
    llama_sampler_reset(d.sampler);

    // An empty system turn, a user turn that holds nothing but the audio, and an opened assistant
    // turn. mtmd replaces its marker with the audio.
    std::string prompt = "<|im_start|>system\n<|im_end|>\n<|im_start|>user\n";
    prompt += mtmd_default_marker();
    prompt += "<|im_end|>\n<|im_start|>assistant\n";
    if (options.language) {
        // The hint writes the start of the model's answer for it: "de" ends the prompt with
        // "language German<asr_text>". A code without a name adds nothing, and the model picks the
        // language itself.
        if (auto name = languageName(*options.language))
            prompt += "language " + *name + "<asr_text>";
    }

    // The audio encoder works on whole windows of one second; mtmd aborts the
    // process on less, so a short clip gets trailing silence.
    std::vector<float> padded;
    if (samples.size() < static_cast<std::size_t>(sampleRate)) {
        padded.assign(samples.begin(), samples.end());
        padded.resize(static_cast<std::size_t>(sampleRate), 0.0f);
        // `samples` now views `padded`, which is declared outside this block so that it lives on.
        samples = padded;
    }
    // The smart pointers free the bitmap and the chunks on the many throwing paths below.
    std::unique_ptr<mtmd_bitmap, decltype(&mtmd_bitmap_free)> audio(
        mtmd_bitmap_init_from_audio(samples.size(), samples.data()), &mtmd_bitmap_free);
    std::unique_ptr<mtmd_input_chunks, decltype(&mtmd_input_chunks_free)> chunks(
        mtmd_input_chunks_init(), &mtmd_input_chunks_free);
    if (!audio || !chunks)
        throw EngineError(EngineError::Kind::inferenceFailed, "Qwen3: out of memory");
    // The last flag makes the tokenizer read "<|im_start|>" and the like as control tokens instead
    // of plain text.
    mtmd_input_text text{prompt.c_str(), prompt.size(), true, true};
    const mtmd_bitmap* bitmaps[] = {audio.get()};
    engine_support::clearEngineError();
    if (mtmd_tokenize(d.mtmd, chunks.get(), &text, bitmaps, 1) != 0) {
        throw EngineError(
            EngineError::Kind::inferenceFailed,
            "Qwen3 could not prepare the audio" + engine_support::engineErrorSuffix());
    }
    const int nCtx = static_cast<int>(llama_n_ctx(d.ctx));
    const auto needed = static_cast<long>(mtmd_helper_get_n_pos(chunks.get()));
    // An equal count is refused too, as it would leave no position for an answer.
    if (needed >= nCtx) {
        throw EngineError(EngineError::Kind::invalidInput,
                          "Qwen3: the audio is too long for the model's context (" +
                              std::to_string(needed) + " of " + std::to_string(nCtx) +
                              " positions)");
    }

    // Chunk by chunk, so that a stop request is seen between audio windows.
    llama_pos nPast = 0;
    const std::size_t nChunks = mtmd_input_chunks_size(chunks.get());
    for (std::size_t i = 0; i < nChunks; ++i) {
        if (stop.stop_requested())
            throw cancelled();
        d.activeStop = stop;
        // Logits are requested for the last chunk alone; the first token is sampled from them.
        const int rc =
            mtmd_helper_eval_chunk_single(d.mtmd, d.ctx, mtmd_input_chunks_get(chunks.get(), i),
                                          nPast, 0, d.batchTokens, i + 1 == nChunks, &nPast);
        d.activeStop = {};
        // Tested before the return code, since an aborted decode also fails and should count as
        // cancelled.
        if (stop.stop_requested())
            throw cancelled();
        if (rc != 0) {
            throw EngineError(
                EngineError::Kind::inferenceFailed,
                "Qwen3 could not read the audio" + engine_support::engineErrorSuffix());
        }
    }

    const llama_vocab* vocab = llama_model_get_vocab(d.model);
    std::string raw;
    llama_batch batch = llama_batch_init(1, 0, 1);
    struct Free {
        llama_batch& b;
        ~Free() { llama_batch_free(b); }
    } freeBatch{batch};
    // With 4000 positions taken out of 4096, at most 96 tokens follow, whatever the option says.
    const int budget = std::min(options.maxNewTokens, nCtx - static_cast<int>(nPast));
    for (int n = 0; n < budget; ++n) {
        if (stop.stop_requested())
            throw cancelled();
        const llama_token token = llama_sampler_sample(d.sampler, d.ctx, -1);
        if (llama_vocab_is_eog(vocab, token))
            break;
        char piece[256];
        // The final `true` renders special tokens as text too, so transcriptOf can find the
        // markers and remove them.
        const int len = llama_token_to_piece(vocab, token, piece, sizeof piece, 0, true);
        if (len > 0)
            raw.append(piece, static_cast<std::size_t>(len));
        // The last token allowed needs no decode, because nothing is sampled after it.
        if (n + 1 == budget)
            break;
        batch.n_tokens = 1;
        batch.token[0] = token;
        batch.pos[0] = nPast++;
        batch.n_seq_id[0] = 1;
        batch.seq_id[0][0] = 0;
        // Without logits for this token the next round would have nothing to sample from.
        batch.logits[0] = true;
        d.activeStop = stop;
        const int rc = llama_decode(d.ctx, batch);
        d.activeStop = {};
        if (stop.stop_requested())
            throw cancelled();
        if (rc != 0)
            throw EngineError(EngineError::Kind::inferenceFailed,
                              "Decoding failed during inference");
    }
    // A hinted prompt already ended with the marker, so the answer lacks it. Putting it back under
    // the same condition lets transcriptOf treat both cases alike; otherwise a transcript that
    // begins with "language " would be taken for a header and cleared.
    if (options.language && languageName(*options.language))
        raw = "<asr_text>" + raw;
    return transcriptOf(raw);
}

}  // namespace dictova
