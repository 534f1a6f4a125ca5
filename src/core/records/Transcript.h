#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/json/Json.h"

namespace dictova {

// One finished dictation as kept in the history.
struct Transcript {
    Uuid id;
    Date timestamp;
    std::string text;
    std::filesystem::path audioPath;
    double duration = 0;
    std::optional<std::string> sourceAppBundleID;
    std::optional<std::string> sourceAppName;
    std::optional<std::string> language;
    std::optional<std::string> asrVendor;
    std::optional<std::string> asrModel;
    std::optional<double> asrProcessingTime;
    std::optional<std::string> rawAsrText;
    std::optional<bool> wasEnhanced;
    std::optional<std::string> aiVendor;
    std::optional<std::string> aiModel;
    std::optional<std::string> aiContext;
    std::optional<std::string> aiPrompt;
    std::optional<double> aiProcessingTime;
    std::optional<double> totalProcessingTime;

    bool operator==(const Transcript&) const = default;
};

}  // namespace dictova

namespace dictova::json {
template <>
struct JsonTraits<Transcript> {
    static Transcript read(const Json& value, const std::string& path);
    static Json write(const Transcript& transcript);
};
}  // namespace dictova::json
