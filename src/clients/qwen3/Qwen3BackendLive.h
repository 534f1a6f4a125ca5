#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clients/speech_models/LoadedModelSlot.h"
#include "clients/speech_models/SpeechModelDownload.h"
#include "core/records/Qwen3Model.h"
#include "core/values/Progress.h"

namespace dictova {

class Logger;
class Qwen3Engine;

// Where a Qwen3 variant comes from: a GGUF speech model and its audio projector in one hub
// repository.
struct Qwen3ModelFiles {
    std::string repository;
    std::string modelFile;
    std::string projectorFile;
    std::uint64_t expectedBytes = 0;  // both files together, for the load progress
};

// The Qwen3 speech models on llama.cpp. One loaded model at a time; downloads, loads and
// recognition run outside the lock (a recognition keeps its own reference to the model), and
// a second load of the variant being loaded waits for the first instead of downloading again.
class Qwen3BackendLive {
  public:
    // Both variants share one model folder; the variant is a folder inside it.
    static constexpr std::string_view modelFolderName = "qwen3-asr-0.6b-coreml";

    struct Configuration {
        SpeechModelDownload download;  // the model hub's download; required
        std::function<Qwen3ModelFiles(Qwen3Model)> files = &Qwen3BackendLive::catalogue;
        const Logger* logger = nullptr;  // DictovaLog "Qwen3" when none
        int threads = 0;                 // engine threads; 0 lets the engine choose
    };

    explicit Qwen3BackendLive(Configuration configuration);
    ~Qwen3BackendLive();
    Qwen3BackendLive(const Qwen3BackendLive&) = delete;
    Qwen3BackendLive& operator=(const Qwen3BackendLive&) = delete;

    // The files each variant is downloaded as: full precision for `standard`, 8-bit for `lite`.
    static Qwen3ModelFiles catalogue(Qwen3Model model);
    static std::string_view variantFolder(Qwen3Model model);

    bool isModelAvailable(const std::string& modelName);
    void ensureLoaded(const std::string& modelName, const ProgressCallback& onProgress);
    std::string transcribe(const std::filesystem::path& audioFile,
                           const std::optional<std::string>& language);
    void deleteCache(const std::string& modelName);
    // The names of the variant's files (in its default folder) that failed the engine's check;
    // until a load downloads them again the variant counts as not available.
    std::vector<std::string> damagedFiles(const std::string& modelName) const;

    // Every folder that may hold the variant, in search order.
    std::vector<std::filesystem::path> candidateDirectories(Qwen3Model model) const;
    // The folder downloads of the variant go to; none when no data folder can be named.
    std::optional<std::filesystem::path> defaultModelFolder(Qwen3Model model) const;

  private:
    using Slot = LoadedModelSlot<Qwen3Model, Qwen3Engine>;

    void load(Qwen3Model model, const std::string& modelName, ModelLoadProgress& progress,
              const Slot::Install& install);
    // Whether both files of the variant are in `folder`.
    bool modelsPresent(Qwen3Model model, const std::filesystem::path& folder) const;
    std::vector<std::string> damagedFiles(Qwen3Model model) const;

    Configuration configuration_;
    const Logger& logger_;
    Slot manager_;
};

}  // namespace dictova
