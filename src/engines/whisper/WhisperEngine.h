#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "engines/common/EngineError.h"

namespace dictova {

struct WhisperSegment {
    double start = 0;  // seconds from the start of the samples
    double end = 0;
    std::string text;
};

struct DICTOVA_ENGINE_API WhisperResult {
    std::vector<WhisperSegment> segments;
    std::string language;  // detected or requested code, "" when nothing was decoded

    // The segments' texts joined, trimmed of surrounding white space.
    std::string text() const;
};

struct WhisperDecodingOptions {
    enum class Task { transcribe, translate };
    enum class Strategy { greedy, beamSearch };

    std::optional<std::string> language;  // code such as "en"; none or "auto": detect
    Task task = Task::transcribe;
    bool timestamps = true;
    float temperature = 0.0f;           // 0 to 1
    float temperatureIncrement = 0.2f;  // step of the fallback; 0 turns fallback off
    float entropyThreshold = 2.4f;      // a window above it is decoded again, hotter
    float logProbThreshold = -1.0f;     // a window below it is decoded again, hotter
    float noSpeechThreshold = 0.6f;
    Strategy strategy = Strategy::greedy;
    int bestOf = 5;    // candidates per window when sampling at a temperature
    int beamSize = 5;  // for Strategy::beamSearch
    std::string initialPrompt;
    double offsetSeconds = 0;  // decoding starts here in the samples
    int threads = 0;           // 0: min(4, processors), as the engine's own tools do
    bool suppressBlank = true;
    bool suppressNonSpeechTokens = false;

    // Called on the transcribing thread.
    std::function<void(int percent)> onProgress;
    std::function<void(const WhisperSegment&)> onSegment;
};

// A loaded Whisper model (whisper.cpp ggml file). Transcriptions on one engine
// run one after the other; any thread may call, and a stop request on the
// token ends a running call with EngineError::Kind::cancelled.
class DICTOVA_ENGINE_API WhisperEngine {
  public:
    static constexpr int sampleRate = 16000;

    // Throws EngineError (modelNotFound, modelInvalid, modelLoadFailed).
    explicit WhisperEngine(const std::filesystem::path& modelFile);
    ~WhisperEngine();
    WhisperEngine(const WhisperEngine&) = delete;
    WhisperEngine& operator=(const WhisperEngine&) = delete;

    // 16 kHz mono float samples in [-1, 1]. Empty, digitally silent or shorter
    // than 0.1 s (after the offset) audio gives
    // an empty result without running the model.
    WhisperResult transcribe(std::span<const float> samples,
                             const WhisperDecodingOptions& options = {}, std::stop_token stop = {});

    bool isMultilingual() const;
    std::string modelType() const;  // "tiny", "base", ... as the engine names it
    const std::filesystem::path& modelFile() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace dictova
