#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "arch/Operation.h"
#include "core/values/Progress.h"

namespace dictova {

// The on-device Qwen3 speech models (`Qwen3Model` raw values) as the transcription hub uses
// them. Not a dependency of its own: the hub owns one live value for the life of the program.
// Failures are `Qwen3Error` (clients/qwen3/Qwen3Error.h), or the engine's and the file
// system's errors unchanged.
struct Qwen3Client {
    // Whether the named model is loaded or found in a cache folder; false for other names.
    Operation<bool(const std::string& modelName)> isModelAvailable{"Qwen3Client.isModelAvailable",
                                                                   false};
    // Downloads what is missing and loads the model; returns at once when it is loaded.
    // Reports 1, then 5 to 95 while the model folder grows, then 100. An empty callback is
    // the form without progress.
    Operation<void(const std::string& modelName, const ProgressCallback& onProgress)> ensureLoaded{
        "Qwen3Client.ensureLoaded"};
    // The text of an audio file with the model last loaded, untrimmed. The language code is a
    // hint (none: the model decides).
    Operation<std::string(const std::filesystem::path& audioFile,
                          const std::optional<std::string>& language)>
        transcribe{"Qwen3Client.transcribe"};
    // Unloads and removes every cached copy of the named model; other names do nothing.
    Operation<void(const std::string& modelName)> deleteCache{"Qwen3Client.deleteCache"};
    // The names of the model's files that failed the engine's check and wait for a new
    // download (the repair); empty for a sound model and for other names.
    Operation<std::vector<std::string>(const std::string& modelName)> damagedFiles{
        "Qwen3Client.damagedFiles", std::vector<std::string>()};

    static Qwen3Client testValue() { return {}; }
};

}  // namespace dictova
