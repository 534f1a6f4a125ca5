#pragma once

#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "core/catalog/AIProvider.h"

namespace dictova {

// Failure of a cloud chat service; what() is the text the dictation overlay shows.
class AIEnhanceError : public std::runtime_error {
  public:
    enum class Kind { apiError, invalidResponse, emptyResponse };

    static AIEnhanceError apiError(long statusCode, std::string message) {
        const std::string description = "AI error (" + std::to_string(statusCode) + "): " + message;
        return AIEnhanceError(Kind::apiError, description, statusCode, std::move(message));
    }
    static AIEnhanceError invalidResponse() {
        return AIEnhanceError(Kind::invalidResponse, "Invalid response from AI service.");
    }
    static AIEnhanceError emptyResponse() {
        return AIEnhanceError(Kind::emptyResponse, "AI returned an empty response.");
    }

    Kind kind() const { return kind_; }
    long statusCode() const { return statusCode_; }          // apiError only
    const std::string& message() const { return message_; }  // apiError only

  private:
    AIEnhanceError(Kind kind, const std::string& description, long statusCode = 0,
                   std::string message = {})
        : std::runtime_error(description),
          kind_(kind),
          statusCode_(statusCode),
          message_(std::move(message)) {}

    Kind kind_;
    long statusCode_;
    std::string message_;
};

// Sends a transcript and a system prompt to one of the cloud chat services (OpenAI, Groq,
// Mistral, Anthropic, Gemini) and returns the text it answers with, exactly as received. It
// never falls back by itself: the caller keeps the raw text on any error.
struct AIEnhanceClient {
    static constexpr std::string_view key = DependencyKeys::aiEnhance;

    // text, provider, API key, model (none or empty: the provider's default), system prompt.
    // Blocks until the service answered; a stop request ends the request at once (URLError
    // cancelled). Throws AIEnhanceError, URLError for transport failures, json::JsonError for
    // an answer that does not read.
    Operation<std::string(const std::string& text, AIProvider provider, const std::string& apiKey,
                          const std::optional<std::string>& model, const std::string& systemPrompt,
                          std::stop_token stop)>
        enhance{"AIEnhanceClient.enhance"};

    // Every operation unimplemented. The live value is AIEnhanceClientLive::liveValue().
    static AIEnhanceClient testValue() { return {}; }
};

}  // namespace dictova
