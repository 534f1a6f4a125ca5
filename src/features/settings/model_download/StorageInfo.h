// Where the speech models live on disk and how much room they take.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace dictova::StorageInfo {

struct Figures {
    std::uint64_t modelsBytes = 0;
    std::uint64_t diskAvailable = 0;
    friend bool operator==(const Figures&, const Figures&) = default;
};

// Bytes in the regular files of a folder tree. Hidden entries are skipped (a hidden folder is
// not entered), symbolic links are neither followed nor counted, unreadable entries count 0;
// a missing folder gives 0.
std::uint64_t directorySize(const std::filesystem::path& folder);

// The folder of the built-in Parakeet and Qwen3 models under the data folder.
std::filesystem::path engineModelFolder(const std::filesystem::path& applicationSupport);
// The folder a model lives in: the engine's for the four built-in names, the Whisper models
// folder ("com.dictova.macos/models") for every other name, the empty one included.
std::filesystem::path modelFolder(const std::filesystem::path& applicationSupport,
                                  const std::string& modelName);

// The bytes of the engine's models, the Whisper models and the local language models, and the
// space still free for the user on the home folder's file system. Never fails: whatever cannot
// be read counts 0.
Figures computeStorageInfo();

}  // namespace dictova::StorageInfo
