#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"

namespace dictova {

// Failure of the local language model; what() is the text the dictation overlay shows.
class LocalLLMError : public std::runtime_error {
  public:
    enum class Kind {
        modelLoadFailed,
        contextInitFailed,
        templateApplicationFailed,
        tokenizationFailed,
        decodeFailed,
        emptyResponse,
    };

    static LocalLLMError modelLoadFailed(std::string path) {
        return LocalLLMError(Kind::modelLoadFailed, "Failed to load model at " + path, path);
    }
    static LocalLLMError contextInitFailed() {
        return LocalLLMError(Kind::contextInitFailed, "Failed to initialize model context");
    }
    static LocalLLMError templateApplicationFailed() {
        return LocalLLMError(Kind::templateApplicationFailed, "Failed to apply chat template");
    }
    static LocalLLMError tokenizationFailed() {
        return LocalLLMError(Kind::tokenizationFailed, "Failed to tokenize input");
    }
    static LocalLLMError decodeFailed() {
        return LocalLLMError(Kind::decodeFailed, "Decoding failed during inference");
    }
    static LocalLLMError emptyResponse() {
        return LocalLLMError(Kind::emptyResponse, "Model returned empty response");
    }

    Kind kind() const { return kind_; }
    // The model file of modelLoadFailed; empty for the other kinds.
    const std::string& path() const { return path_; }

  private:
    LocalLLMError(Kind kind, const std::string& description, std::string path = {})
        : std::runtime_error(description), kind_(kind), path_(std::move(path)) {}

    Kind kind_;
    std::string path_;
};

// Improves a transcript with a GGUF language model run on this machine. The model stays loaded
// between dictations and is unloaded after twenty minutes without use. The operations block
// their caller (an effect's worker thread) until the model has answered; isModelLoaded and
// loadedModelPath answer at once and may be called from the main thread.
struct LocalLLMClient {
    static constexpr std::string_view key = DependencyKeys::localLLM;

    // Loads the GGUF file at the path, replacing any loaded model. Throws LocalLLMError
    // modelLoadFailed or contextInitFailed; nothing is loaded afterwards.
    Operation<void(const std::string& path)> loadModel{"LocalLLMClient.loadModel"};
    // The model's correction of `text` under `systemPrompt`, cleaned up; the text itself
    // (without "<input>" markers) when the answer is unusable. Throws LocalLLMError.
    Operation<std::string(const std::string& text, const std::string& systemPrompt)> enhance{
        "LocalLLMClient.enhance"};
    // Frees the model; never fails, also when nothing is loaded.
    Operation<void()> unloadModel{"LocalLLMClient.unloadModel"};
    Operation<bool()> isModelLoaded{"LocalLLMClient.isModelLoaded", false};
    Operation<std::optional<std::string>()> loadedModelPath{"LocalLLMClient.loadedModelPath"};
    // llama.cpp's description of the loaded model; none when nothing is loaded.
    Operation<std::optional<std::string>()> modelDescription{"LocalLLMClient.modelDescription"};

    // Every operation unimplemented. The live value is LocalLLMClientLive::liveValue().
    static LocalLLMClient testValue() { return {}; }
};

}  // namespace dictova
