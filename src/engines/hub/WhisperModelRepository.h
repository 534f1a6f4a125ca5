// whisper.cpp's own model repository on the model hub: its ggml files are the Whisper
// models the program offers, each named by its file name without "ggml-" and ".bin"
// ("base.en", "large-v3-turbo-q5_0", ...).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace dictova::WhisperModelRepository {

inline constexpr std::string_view defaultRepository = "ggerganov/whisper.cpp";

struct ModelFile {
    std::string name;  // "base.en"
    std::string file;  // "ggml-base.en.bin"
    std::optional<std::uint64_t> size;

    bool operator==(const ModelFile&) const = default;
};

// "ggml-" + name + ".bin".
std::string modelFileName(std::string_view name);

// The models at the top of the default repository, in the listing's order. Throws the
// errors of HubRepository::listFiles.
std::vector<ModelFile> fetchModelList(std::stop_token stop = {});

// Downloads one model into a new temporary folder beside `destination` and returns that
// folder, which holds the model file and the manifest. A name the repository does not
// list throws DomainError -5 "No model files found in ggerganov/whisper.cpp".
// `onFraction` sees 0 to 1. On failure nothing is left behind.
std::filesystem::path download(std::string_view name, const std::filesystem::path& destination,
                               const std::function<void(double)>& onFraction,
                               std::stop_token stop = {});

}  // namespace dictova::WhisperModelRepository
