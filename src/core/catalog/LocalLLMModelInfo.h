#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/json/Json.h"
#include "core/records/ModelFileState.h"

namespace dictova {

// The state of a local language model's files on disk.
class LocalLLMHealthStatus {
  public:
    using Downloading = ModelFileState::Downloading;
    struct Incomplete {
        std::string reason;
        bool operator==(const Incomplete&) const = default;
    };
    using Failed = ModelFileState::Failed;
    using NotDownloaded = ModelFileState::NotDownloaded;
    using Downloaded = ModelFileState::Downloaded;
    using Value = std::variant<Downloading, Incomplete, Failed, NotDownloaded, Downloaded>;

    LocalLLMHealthStatus() : value_(NotDownloaded{}) {}
    LocalLLMHealthStatus(Value value) : value_(std::move(value)) {}  // NOLINT: a case is a status

    static LocalLLMHealthStatus downloading(double progress) { return {Downloading{progress}}; }
    static LocalLLMHealthStatus incomplete(std::string reason) {
        return {Incomplete{std::move(reason)}};
    }
    static LocalLLMHealthStatus failed(std::string message) { return {Failed{std::move(message)}}; }
    static LocalLLMHealthStatus notDownloaded() { return {NotDownloaded{}}; }
    static LocalLLMHealthStatus downloaded() { return {Downloaded{}}; }

    bool isDownloading() const { return std::holds_alternative<Downloading>(value_); }
    const Value& value() const { return value_; }

    bool operator==(const LocalLLMHealthStatus&) const = default;

  private:
    Value value_;
};

// The hub's web root; file addresses are built below it.
inline constexpr std::string_view kDefaultModelHubBaseURL = "https://huggingface.co/";

// One entry of the local language-model catalogue (llm-models.json).
struct LocalLLMModelInfo {
    std::string displayName;
    std::string modelId;  // identity; also the name of the model's folder
    std::string parameters;
    std::string quantization;
    std::string storageSize;
    int64_t storageSizeBytes = 0;
    double recommendedRAMGB = 0;
    int contextLength = 0;
    std::string supportedLanguages;
    std::string repo;      // "owner/name" on the model hub
    std::string filename;  // the GGUF file in that repository
    std::optional<std::string> subtitle;
    LocalLLMHealthStatus healthStatus;  // never stored; set from the files on disk

    bool operator==(const LocalLLMModelInfo&) const = default;

    const std::string& id() const { return modelId; }

    // Application Support/com.dictova.macos/llm-models. Makes the application folder when it is
    // missing, as every user of it does; the models folder itself is left to the download.
    static std::filesystem::path modelsDirectory();
    std::filesystem::path modelDirectory() const;
    std::filesystem::path modelFileURL() const;
    std::filesystem::path manifestURL() const;

    // hubBase + repo + "/resolve/main/" + filename + "?download=true"; none when that is not a
    // valid URL. `repo` and `filename` go in unescaped.
    std::optional<std::string> downloadURL(
        std::string_view hubBase = kDefaultModelHubBaseURL) const;
};

namespace json {
// Twelve keys, "subtitle" optional; the health status is neither read nor written.
template <>
struct JsonTraits<LocalLLMModelInfo> {
    static LocalLLMModelInfo read(const Json& value, const std::string& path);
    static Json write(const LocalLLMModelInfo& info);
};
}  // namespace json

}  // namespace dictova
