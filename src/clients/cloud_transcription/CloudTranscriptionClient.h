#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "core/catalog/CloudTranscriptionVendor.h"

namespace dictova {

// Failure of a cloud transcription; what() is the text the dictation overlay shows.
class CloudTranscriptionError : public std::runtime_error {
  public:
    enum class Kind { apiError, fileTooLarge, invalidResponse, noApiKey };

    static CloudTranscriptionError apiError(long statusCode, std::string message) {
        CloudTranscriptionError error(
            Kind::apiError, "Transcription error (" + std::to_string(statusCode) + "): " + message);
        error.statusCode_ = statusCode;
        error.message_ = std::move(message);
        return error;
    }
    static CloudTranscriptionError fileTooLarge(double sizeMB) {
        char size[64];
        std::snprintf(size, sizeof size, "%.1f", sizeMB);
        CloudTranscriptionError error(
            Kind::fileTooLarge,
            "Audio file too large (" + std::string(size) + "MB). Maximum is 25MB.");
        error.sizeMB_ = sizeMB;
        return error;
    }
    static CloudTranscriptionError invalidResponse() {
        return {Kind::invalidResponse, "Invalid response from transcription service."};
    }
    // Raised by the dictation when no key is stored for the chosen vendor.
    static CloudTranscriptionError noApiKey() {
        return {Kind::noApiKey, "No API key configured for cloud transcription."};
    }

    Kind kind() const { return kind_; }
    long statusCode() const { return statusCode_; }          // apiError only
    const std::string& message() const { return message_; }  // apiError only
    double sizeMB() const { return sizeMB_; }                // fileTooLarge only

  private:
    CloudTranscriptionError(Kind kind, const std::string& description)
        : std::runtime_error(description), kind_(kind) {}

    Kind kind_;
    long statusCode_ = 0;
    std::string message_;
    double sizeMB_ = 0;
};

// Uploads a finished recording to a cloud speech-to-text service (OpenAI, Groq, Mistral,
// ElevenLabs) and returns the text it recognised, as received.
struct CloudTranscriptionClient {
    static constexpr std::string_view key = DependencyKeys::cloudTranscription;

    // audio file, vendor, API key, model (a realtime model is sent as its batch model), language
    // (none or empty: the service detects it). Blocks until the service answered; a stop request
    // ends the upload at once (URLError cancelled). Throws CloudTranscriptionError, URLError for
    // transport failures, std::filesystem::filesystem_error for a file that cannot be read and
    // json::JsonError for an answer without a "text".
    Operation<std::string(const std::filesystem::path& audio, CloudTranscriptionVendor vendor,
                          const std::string& apiKey, const std::string& model,
                          const std::optional<std::string>& language, std::stop_token stop)>
        transcribe{"CloudTranscriptionClient.transcribe"};

    // Every operation unimplemented. The live value is CloudTranscriptionClientLive::liveValue().
    static CloudTranscriptionClient testValue() { return {}; }
};

}  // namespace dictova
