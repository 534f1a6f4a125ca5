#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dictova {

// Files of one model-hub repository to fetch into a model folder.
struct SpeechModelDownloadRequest {
    std::string repository;          // "owner/name"
    std::vector<std::string> files;  // paths inside the repository, only those still missing
    std::filesystem::path folder;    // the model folder; made by the download when missing
};

// Fetches the files of a request and returns once each is in the folder under its own name;
// throws on failure. Unfinished files grow inside the folder under names that do not begin
// with a dot, so a load can follow the download by the folder's size. Runs on the loading
// thread; the Parakeet and Qwen3 clients are given the model hub's download this way.
using SpeechModelDownload = std::function<void(const SpeechModelDownloadRequest&)>;

}  // namespace dictova
