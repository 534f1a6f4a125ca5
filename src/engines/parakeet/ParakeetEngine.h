#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "engines/common/EngineError.h"

namespace dictova {

struct ParakeetToken {
    std::string text;  // as it appears in the transcript, with its leading space
    double start = 0;  // seconds
    double end = 0;
    float probability = 0;
    bool wordStart = false;
};

struct ParakeetResult {
    std::string text;  // trimmed
    std::vector<ParakeetToken> tokens;
};

struct ParakeetOptions {
    int threads = 0;  // 0: min(4, processors), as the engine's own tools do
    std::function<void(int percent)> onProgress;  // called on the transcribing thread
};

// A loaded Parakeet TDT model (whisper.cpp's Parakeet ggml file). Calls on one
// engine run one after the other; a stop request ends a running call with
// EngineError::Kind::cancelled.
class DICTOVA_ENGINE_API ParakeetEngine {
  public:
    static constexpr int sampleRate = 16000;

    // Throws EngineError (modelNotFound, modelInvalid, modelLoadFailed).
    explicit ParakeetEngine(const std::filesystem::path& modelFile);
    ~ParakeetEngine();
    ParakeetEngine(const ParakeetEngine&) = delete;
    ParakeetEngine& operator=(const ParakeetEngine&) = delete;

    // 16 kHz mono float samples. Empty or digitally silent audio gives an empty
    // result without running the model.
    ParakeetResult transcribe(std::span<const float> samples, const ParakeetOptions& options = {},
                              std::stop_token stop = {});

    const std::filesystem::path& modelFile() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dictova
