#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "engines/common/EngineError.h"

namespace dictova {

struct Qwen3LoadOptions {
    int contextTokens = 8192;  // room for 30 s windows of audio and the answer
    int threads = 0;           // 0: processors less two, between 1 and 8
};

struct Qwen3Options {
    std::optional<std::string> language;  // code such as "en" or "de"; none: the model says which
    int maxNewTokens = 512;
};

// A Qwen3 speech model (Qwen3-ASR as GGUF) with its audio projector, run by
// llama.cpp's multimodal library. Calls are serialised; a stop request ends a
// running call with EngineError::Kind::cancelled (between audio windows while
// encoding, at once while decoding).
class DICTOVA_ENGINE_API Qwen3Engine {
  public:
    static constexpr int sampleRate = 16000;

    // Throws EngineError (modelNotFound, modelInvalid, modelLoadFailed, contextInitFailed).
    Qwen3Engine(const std::filesystem::path& modelFile, const std::filesystem::path& projectorFile,
                const Qwen3LoadOptions& options = {});
    ~Qwen3Engine();
    Qwen3Engine(const Qwen3Engine&) = delete;
    Qwen3Engine& operator=(const Qwen3Engine&) = delete;

    // 16 kHz mono float samples to text (trimmed). Empty or digitally silent
    // audio gives "" without running the model.
    std::string transcribe(std::span<const float> samples, const Qwen3Options& options = {},
                           std::stop_token stop = {});

    // The language names the model is prompted with, for a code; none for an
    // unknown code.
    static std::optional<std::string> languageName(const std::string& code);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dictova
