#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

#include "clients/ai_enhance/AIEnhanceClient.h"
#include "platform/net/HttpClient.h"

namespace dictova {

// One request to a chat service, as it goes on the wire.
struct ChatRequest {
    std::string url;
    net::HttpHeaders headers;
    std::string body;  // compact JSON
};

// The live AI enhancement client. It keeps nothing between calls.
class AIEnhanceClientLive {
  public:
    struct Options {
        // A dictation waits at most this long for one attempt.
        std::chrono::milliseconds timeout{std::chrono::seconds(15)};
    };

    AIEnhanceClientLive();
    explicit AIEnhanceClientLive(Options options);

    std::string enhance(const std::string& text, AIProvider provider, const std::string& apiKey,
                        const std::optional<std::string>& model, const std::string& systemPrompt,
                        std::stop_token stop) const;

    AIEnhanceClient client() const;
    static AIEnhanceClient liveValue();

    // "gpt-5-nano", "claude-sonnet-4-6", "gemini-2.5-flash", "openai/gpt-oss-20b",
    // "mistral-small-latest"; "" for local and appleIntelligence.
    static std::string defaultModel(AIProvider provider);

    // Requests to the addresses of VendorEndpoints, read at each call.
    static ChatRequest chatCompletionRequest(AIProvider provider, const std::string& apiKey,
                                             const std::string& model,
                                             const std::string& systemPrompt,
                                             const std::string& text);
    static ChatRequest anthropicMessageRequest(const std::string& apiKey, const std::string& model,
                                               const std::string& systemPrompt,
                                               const std::string& text);
    static ChatRequest geminiRequest(const std::string& apiKey, const std::string& model,
                                     const std::string& systemPrompt, const std::string& text);

    // The answer text of a 2xx body; AIEnhanceError emptyResponse when it has none,
    // json::JsonError when the body does not read.
    static std::string chatCompletionText(const std::string& body);
    static std::string anthropicText(const std::string& body);
    static std::string geminiText(const std::string& body);

  private:
    std::string send(const ChatRequest& request, const std::string& apiKey,
                     std::stop_token stop) const;

    Options options_;
};

}  // namespace dictova
