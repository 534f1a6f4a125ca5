#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engines/common/EngineError.h"

namespace dictova {

using LlmToken = std::int32_t;

struct LlmLoadOptions {
    int contextTokens = 4096;
    int batchTokens = 512;  // the prompt is fed in slices of this many tokens
    int threads = 0;        // 0: processors less two, between 1 and 8
};

// The sampler chain, in this order: repetition penalties over the last
// tokens, min-p, temperature, then a seeded random draw.
struct LlmSamplerOptions {
    int penaltyLastN = 64;
    float repeatPenalty = 1.1f;
    float frequencyPenalty = 0.0f;
    float presencePenalty = 0.0f;
    float minP = 0.05f;
    int minKeep = 1;
    float temperature = 0.1f;
    std::optional<std::uint32_t>
        seed;  // none: a new one from the system's random source at each load
};

struct LlmChatMessage {
    std::string role;  // "system", "user", "assistant"
    std::string content;
};

struct LlmGenerateOptions {
    int maxNewTokens = 512;
    // Asked after each kept token with everything generated so far; true ends
    // the generation. The caller may also shorten `generated` (for example to
    // drop a stop marker's tokens) and may call the engine's text functions.
    std::function<bool(std::vector<LlmToken>& generated)> shouldStop;
};

// A GGUF language model run by llama.cpp. All calls on one engine are
// serialised; a generation may be stopped from another thread through the
// stop token (EngineError::Kind::cancelled). Error messages are the ones the
// program shows: "Failed to load model at <path>", "Failed to initialize model
// context", "Failed to apply chat template", "Failed to tokenize input",
// "Decoding failed during inference".
class DICTOVA_ENGINE_API LlmEngine {
  public:
    LlmEngine();
    ~LlmEngine();
    LlmEngine(const LlmEngine&) = delete;
    LlmEngine& operator=(const LlmEngine&) = delete;

    // Replaces any loaded model. On failure nothing stays loaded.
    void load(const std::filesystem::path& modelFile, const LlmLoadOptions& options = {},
              const LlmSamplerOptions& sampler = {});
    void unload();  // never fails, also when nothing is loaded

    bool isLoaded() const;
    std::optional<std::filesystem::path> modelPath() const;
    std::string description() const;  // llama.cpp's description, "" when nothing is loaded
    int contextTokens() const;        // 0 when nothing is loaded

    // The model's own chat template over the messages, with the assistant's turn
    // opened when `addAssistant`. None when the model has no template the engine
    // can apply; throws templateFailed when applying it fails.
    std::optional<std::string> applyChatTemplate(const std::vector<LlmChatMessage>& messages,
                                                 bool addAssistant = true) const;

    // Empty without a model or when the text gives no tokens. parseSpecial
    // turns marker text such as "<|im_end|>" into its control token.
    std::vector<LlmToken> tokenize(std::string_view text, bool addSpecial,
                                   bool parseSpecial = false) const;
    // Pieces joined; "" when they are not valid UTF-8 or nothing is loaded.
    std::string detokenize(std::span<const LlmToken> tokens) const;
    // Pieces joined as they are, possibly cut inside a character.
    std::string detokenizeBytes(std::span<const LlmToken> tokens) const;
    bool isEndOfGeneration(LlmToken token) const;

    // Clears the context, feeds the prompt and samples up to maxNewTokens,
    // stopping before an end-of-generation token (which is not returned).
    // Resets the sampler chain afterwards.
    std::vector<LlmToken> generate(std::span<const LlmToken> prompt,
                                   const LlmGenerateOptions& options = {},
                                   std::stop_token stop = {});

    void clearContext();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dictova
