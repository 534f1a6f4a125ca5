#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "arch/Operation.h"
#include "core/values/Progress.h"

namespace dictova {

// The on-device Parakeet models (`ParakeetModel` raw values) as the transcription hub uses
// them. Not a dependency of its own: the hub owns one live value for the life of the program.
// Failures are `ParakeetError` (clients/parakeet/ParakeetError.h), or the engine's and the
// file system's errors unchanged.
struct ParakeetClient {
    // Whether the named model is loaded or found in a cache folder; false for other names.
    Operation<bool(const std::string& modelName)> isModelAvailable{
        "ParakeetClient.isModelAvailable", false};
    // Downloads what is missing and loads the model; returns at once when it is loaded.
    // Reports 1, then 5 to 95 while the download folder grows, then 100.
    Operation<void(const std::string& modelName, const ProgressCallback& onProgress)> ensureLoaded{
        "ParakeetClient.ensureLoaded"};
    // The text of an audio file, with the model last loaded, untrimmed.
    Operation<std::string(const std::filesystem::path& audioFile)> transcribe{
        "ParakeetClient.transcribe"};
    // Unloads and removes every cached copy of the named model; other names do nothing.
    Operation<void(const std::string& modelName)> deleteCache{"ParakeetClient.deleteCache"};
    // The names of the model's files that failed the engine's check and wait for a new
    // download (the repair); empty for a sound model and for other names.
    Operation<std::vector<std::string>(const std::string& modelName)> damagedFiles{
        "ParakeetClient.damagedFiles", std::vector<std::string>()};

    static ParakeetClient testValue() { return {}; }
};

}  // namespace dictova
