#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clients/parakeet/ParakeetClient.h"
#include "clients/speech_models/LoadedModelSlot.h"
#include "clients/speech_models/SpeechModelDownload.h"
#include "core/records/ParakeetModel.h"

namespace dictova {

class Logger;
class ParakeetEngine;

// Where a Parakeet variant comes from: one whisper.cpp Parakeet file of a hub repository.
struct ParakeetModelFiles {
    std::string repository;
    std::string file;
    std::uint64_t expectedBytes = 0;  // the file's size, for the load progress
};

// The Parakeet models on whisper.cpp. One loaded model at a time; loads, downloads and
// recognition run outside the lock, and a second load of the variant being loaded waits for
// the first instead of downloading again.
class ParakeetClientLive : public std::enable_shared_from_this<ParakeetClientLive> {
  public:
    struct Configuration {
        SpeechModelDownload download;  // the model hub's download; required
        std::function<ParakeetModelFiles(ParakeetModel)> files = &ParakeetClientLive::catalogue;
        const Logger* logger = nullptr;  // DictovaLog "Parakeet" when none
    };

    explicit ParakeetClientLive(Configuration configuration);
    ~ParakeetClientLive();

    // The record whose operations call this object (kept alive by them).
    static ParakeetClient make(Configuration configuration);
    ParakeetClient client();

    // The files each variant is downloaded as.
    static ParakeetModelFiles catalogue(ParakeetModel model);

    bool isModelAvailable(const std::string& modelName);
    void ensureLoaded(const std::string& modelName, const ProgressCallback& onProgress);
    std::string transcribe(const std::filesystem::path& audioFile);
    void deleteCache(const std::string& modelName);
    std::vector<std::string> damagedFiles(const std::string& modelName);

    // Every folder that may hold the variant, in search order.
    std::vector<std::filesystem::path> candidateDirectories(ParakeetModel model) const;

  private:
    using Slot = LoadedModelSlot<ParakeetModel, ParakeetEngine>;

    void load(ParakeetModel model, const std::string& modelName, ModelLoadProgress& progress,
              const Slot::Install& install);
    // The variant's file in the first folder that holds it.
    std::optional<std::filesystem::path> cachedFile(ParakeetModel model) const;

    Configuration configuration_;
    const Logger& logger_;
    Slot asr_;
};

}  // namespace dictova
