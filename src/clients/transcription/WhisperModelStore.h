// Where Whisper models live and how complete each one is.
//
// Layout: <data folder>/com.dictova.macos/models/<owner>/<repository>/<sanitised name>/,
// owner and repository being those of whisper.cpp's model repository whatever repository
// a model came from. A download leaves the model's file(s) and a manifest of their names
// and sizes there; the health check compares the folder with the manifest and never asks
// the network.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/ModelHealthStatus.h"

namespace dictova {

class WhisperModelStore {
  public:
    // `applicationFolder` gives the application's data folder ("com.dictova.macos"); it is
    // asked on first need, and again only while it fails.
    explicit WhisperModelStore(std::function<std::filesystem::path()> applicationFolder);

    // Every ".", "/" and "\" becomes "_": "base.en" -> "base_en".
    static std::string sanitizedName(std::string_view modelName);

    // The "models" folder, created on first use. Throws std::runtime_error "Could not
    // create Application Support folder: ..." when it cannot be had.
    std::filesystem::path modelsBaseFolder();
    // The model's folder (not created). Throws as modelsBaseFolder does.
    std::filesystem::path modelPath(std::string_view modelName);

    // downloaded, incomplete (the missing, wrong-sized, unfinished or damaged files, logged
    // once) or notDownloaded. Never throws. A file noted as damaged
    // (SpeechModelCache::markDamaged) counts as missing, so the model is offered for repair.
    ModelHealthStatus health(std::string_view modelName);

    // The file the engine loads: "ggml-<name>.bin" when present, else the largest ".bin"
    // the manifest names, else the largest ".bin" at the top of the folder; none when
    // there is no such file.
    std::optional<std::filesystem::path> modelFile(std::string_view modelName);

    // Removes the model's folder, entry by entry when a bulk removal fails. A folder that
    // is not there is no error. Throws the file system's error of the last attempt.
    void deleteFolder(std::string_view modelName);

  private:
    std::function<std::filesystem::path()> applicationFolder_;
    std::mutex mutex_;
    std::optional<std::filesystem::path> modelsBaseFolder_;
};

}  // namespace dictova
