/*
 * Sends a text and a system prompt to a cloud chat service and returns the text of its answer.
 * enhance chooses the model and pairs the provider's request builder with the reader for that
 * service's answer, with send doing the POST in between. Builders and readers are static and work
 * from their arguments, so each pair can be called without a network. A failure in any of these
 * steps reaches enhance, which logs it and throws it on. The options are the only state, which
 * lets client() hand out a closure over a copy of the object.
 */
#include "app/live/ai_enhance/AIEnhanceClientLive.h"

#include "app/live/ai_enhance/PerformRequest.h"
#include "core/catalog/AIEnhanceModelRegistry.h"
#include "core/json/Json.h"
#include "core/log/DictovaLog.h"
#include "core/log/ElapsedText.h"
#include "core/records/UsageStats.h"
#include "platform/net/VendorEndpoints.h"

namespace dictova {
namespace {

using json::Json;
using json::JsonError;

// Converted to long to match the %ld of the log lines.
long characters(std::string_view text) {
    return static_cast<long>(UsageStats::characterCount(text));
}

// Reading an answer as strictly as a typed decoder would: a required key that is missing or of
// the wrong type fails with the key's path; an optional one may be missing or null.
const Json& objectOf(const Json& value, const std::string& path) {
    if (!value.is_object())
        json::typeMismatch(path, "an object", value);
    return value;
}

// The result refers into `object`, so the parsed document must outlive it. A null value counts as
// present here and is left to the caller's type check: {"choices": null} passes this and fails in
// arrayOf.
const Json& required(const Json& object, const std::string& path, const char* key) {
    const auto& checked = objectOf(object, path);
    const auto it = checked.find(key);
    if (it == checked.end())
        throw JsonError(json::joinPath(path, key) + ": missing");
    return *it;
}

const Json& arrayOf(const Json& value, const std::string& path) {
    if (!value.is_array())
        json::typeMismatch(path, "an array", value);
    return value;
}

// An empty string is a value, not a missing one, so an answer of "" reaches the caller as empty
// text and does not become emptyResponse.
std::optional<std::string> optionalString(const Json& object, const std::string& path,
                                          const char* key) {
    const auto& checked = objectOf(object, path);
    const auto it = checked.find(key);
    if (it == checked.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        json::typeMismatch(json::joinPath(path, key), "a string", *it);
    return it->get<std::string>();
}

// The two providers without an address here give an empty base; enhance throws for both before it
// builds a request. The switch has no default, so a compiler that warns about unhandled
// enumerators points here when a provider is added.
std::string baseURL(AIProvider provider) {
    using VendorEndpoints::Vendor;
    switch (provider) {
        case AIProvider::openai:
            return VendorEndpoints::baseURL(Vendor::openAI);
        case AIProvider::groq:
            return VendorEndpoints::baseURL(Vendor::groq);
        case AIProvider::mistral:
            return VendorEndpoints::baseURL(Vendor::mistral);
        case AIProvider::anthropic:
            return VendorEndpoints::baseURL(Vendor::anthropic);
        case AIProvider::gemini:
            return VendorEndpoints::baseURL(Vendor::gemini);
        case AIProvider::local:
        case AIProvider::appleIntelligence:
            break;
    }
    return {};
}

// A model id as one path segment: everything but the unreserved characters is escaped, so an
// id cannot reach another path or add a query.
std::string pathSegment(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // char may be signed, and a negative value would break the range tests and the index b >>
        // 4. As unsigned, "é" (C3 A9) becomes "%C3%A9", and "a/b?c" becomes "a%2Fb%3Fc".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return out;
}

}  // namespace

AIEnhanceClientLive::AIEnhanceClientLive() : AIEnhanceClientLive(Options{}) {}
AIEnhanceClientLive::AIEnhanceClientLive(Options options) : options_(options) {}

std::string AIEnhanceClientLive::defaultModel(AIProvider provider) {
    return AIEnhanceModelRegistry::defaultModelId(provider);
}

// Serves the three providers that share this body format; only the base address and, for groq, the
// path differ. The system prompt travels as the first message, ahead of the user's text.
ChatRequest AIEnhanceClientLive::chatCompletionRequest(AIProvider provider,
                                                       const std::string& apiKey,
                                                       const std::string& model,
                                                       const std::string& systemPrompt,
                                                       const std::string& text) {
    const std::string path =
        provider == AIProvider::groq ? "/openai/v1/chat/completions" : "/v1/chat/completions";
    Json body = Json::object();
    body["model"] = model;
    body["messages"] = Json::array({Json{{"role", "system"}, {"content", systemPrompt}},
                                    Json{{"role", "user"}, {"content", text}}});
    return {baseURL(provider) + path,
            {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + apiKey}},
            json::dump(body)};
}

// Unlike the chat completion format, the system prompt is a field of its own beside the messages,
// and the key goes in its own header without "Bearer".
ChatRequest AIEnhanceClientLive::anthropicMessageRequest(const std::string& apiKey,
                                                         const std::string& model,
                                                         const std::string& systemPrompt,
                                                         const std::string& text) {
    Json body = Json::object();
    body["model"] = model;
    // The service requires this field; it caps the length of the answer, in tokens.
    body["max_tokens"] = 8192;
    body["system"] = systemPrompt;
    // Built with Json::array so that a single message still goes out as a list.
    body["messages"] = Json::array({Json{{"role", "user"}, {"content", text}}});
    return {baseURL(AIProvider::anthropic) + "/v1/messages",
            {{"Content-Type", "application/json"},
             {"x-api-key", apiKey},
             {"anthropic-version", "2023-06-01"}},
            json::dump(body)};
}

// The model is named in the address and not in the body, hence the escaping: "a/b" ends up as
// "/models/a%2Fb:generateContent". The colon before the method name is added after the escaping,
// so it stays literal.
ChatRequest AIEnhanceClientLive::geminiRequest(const std::string& apiKey, const std::string& model,
                                               const std::string& systemPrompt,
                                               const std::string& text) {
    Json body = Json::object();
    body["system_instruction"] = Json{{"parts", Json::array({Json{{"text", systemPrompt}}})}};
    body["contents"] = Json::array({Json{{"parts", Json::array({Json{{"text", text}}})}}});
    body["generationConfig"] = Json{{"temperature", 0.3}};
    // The key goes in a header, not in the address, where proxies and server logs keep it.
    return {
        baseURL(AIProvider::gemini) + "/v1beta/models/" + pathSegment(model) + ":generateContent",
        {{"Content-Type", "application/json"}, {"x-goog-api-key", apiKey}},
        json::dump(body)};
}

// Returns the content of the first choice: {"choices": [{"message": {"content": "Hi"}}]} gives
// "Hi". An empty list, or a first content that is missing or null, is emptyResponse, while a
// missing "choices" or "message" is a JsonError.
std::string AIEnhanceClientLive::chatCompletionText(const std::string& body) {
    const Json root = json::parse(body);
    const auto& choices = arrayOf(required(root, "", "choices"), "choices");
    std::optional<std::string> first;
    // Every choice is read though only the first is used, so a malformed later one fails the whole
    // answer.
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const std::string path = json::joinPath("choices", i);
        const auto content = optionalString(required(choices[i], path, "message"),
                                            json::joinPath(path, "message"), "content");
        if (i == 0)
            first = content;
    }
    if (!first)
        throw AIEnhanceError::emptyResponse();
    return *first;
}

// Here the list is "content" itself, and each block carries its text directly, with no message
// object between. The rules are otherwise those of chatCompletionText: the first block supplies
// the text, and the later ones are only checked.
std::string AIEnhanceClientLive::anthropicText(const std::string& body) {
    const Json root = json::parse(body);
    const auto& content = arrayOf(required(root, "", "content"), "content");
    std::optional<std::string> first;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const auto text = optionalString(content[i], json::joinPath("content", i), "text");
        if (i == 0)
            first = text;
    }
    if (!first)
        throw AIEnhanceError::emptyResponse();
    return *first;
}

// Missing or null "candidates" counts as an answer without text, so it is emptyResponse and not a
// JsonError as a missing "choices" would be. Once a candidate is there, its "content" and "parts"
// are required.
std::string AIEnhanceClientLive::geminiText(const std::string& body) {
    const Json root = json::parse(body);
    const auto& object = objectOf(root, "");
    const auto candidates = object.find("candidates");
    if (candidates == object.end() || candidates->is_null())
        throw AIEnhanceError::emptyResponse();
    // Called only for its check; the loop goes on using the iterator.
    arrayOf(*candidates, "candidates");
    std::optional<std::string> first;
    for (std::size_t i = 0; i < candidates->size(); ++i) {
        const std::string path = json::joinPath("candidates", i);
        const std::string contentPath = json::joinPath(path, "content");
        const std::string partsPath = json::joinPath(contentPath, "parts");
        const auto& parts = arrayOf(
            required(required((*candidates)[i], path, "content"), contentPath, "parts"), partsPath);
        for (std::size_t k = 0; k < parts.size(); ++k) {
            const auto text = optionalString(parts[k], json::joinPath(partsPath, k), "text");
            // The text is that of the first part of the first candidate. If that candidate's parts
            // are empty, `first` stays unset and the answer ends as emptyResponse.
            if (i == 0 && k == 0)
                first = text;
        }
    }
    if (!first)
        throw AIEnhanceError::emptyResponse();
    return *first;
}

// The key is passed again although the headers already hold it, because postToVendor needs it to
// blank it out of an error body. A failed status comes back as AIEnhanceError::apiError. The
// timeout covers one attempt: a dropped connection is posted a second time with the full timeout
// again.
std::string AIEnhanceClientLive::send(const ChatRequest& request, const std::string& apiKey,
                                      std::stop_token stop) const {
    return postToVendor(request.url, request.body, request.headers, options_.timeout, apiKey,
                        DictovaLog::aiEnhance(), std::move(stop), &AIEnhanceError::apiError);
}

// Runs one request from start to finish on the calling thread and returns the answer's text.
// Whatever fails after the first log line, from the connection to the reading of the JSON, leaves
// through the catch below.
std::string AIEnhanceClientLive::enhance(const std::string& text, AIProvider provider,
                                         const std::string& apiKey,
                                         const std::optional<std::string>& model,
                                         const std::string& systemPrompt,
                                         std::stop_token stop) const {
    // A missing and an empty model both mean the provider's default; any other id goes out as
    // given.
    const std::string chosenModel = model && !model->empty() ? *model : defaultModel(provider);
    const std::string providerName(rawValue(provider));
    // Only the number of characters is logged, not the dictated text.
    DictovaLog::aiEnhance().info("Starting %s request with model=%s, input=%ld chars", providerName,
                                 chosenModel, characters(text));
    // A steady clock, so a change of the system time during the request cannot distort the logged
    // duration.
    const auto start = std::chrono::steady_clock::now();
    try {
        std::string result;
        switch (provider) {
            case AIProvider::openai:
            case AIProvider::groq:
            case AIProvider::mistral:
                result = chatCompletionText(
                    send(chatCompletionRequest(provider, apiKey, chosenModel, systemPrompt, text),
                         apiKey, stop));
                break;
            case AIProvider::anthropic:
                result = anthropicText(
                    send(anthropicMessageRequest(apiKey, chosenModel, systemPrompt, text), apiKey,
                         stop));
                break;
            case AIProvider::gemini:
                result = geminiText(
                    send(geminiRequest(apiKey, chosenModel, systemPrompt, text), apiKey, stop));
                break;
            case AIProvider::local:
            case AIProvider::appleIntelligence:
                // Thrown inside the try, so a provider this client cannot serve is logged like any
                // other failure, with no request sent.
                throw AIEnhanceError::invalidResponse();
        }
        // postToVendor has bounded the whole body to 4 MB; this bounds the text taken from it to
        // 256 KB. A 300 KB text in a 1 MB body therefore arrives but is refused here, before
        // success is logged.
        result = boundedVendorText(std::move(result));
        DictovaLog::aiEnhance().info("Success: %s %s returned %ld chars in %ss", providerName,
                                     chosenModel, characters(result), secondsSinceText(start));
        return result;
    } catch (const std::exception& error) {
        DictovaLog::aiEnhance().error("ERROR: %s %s failed after %ss — %s", providerName,
                                      chosenModel, secondsSinceText(start),
                                      std::string(error.what()));
        // A bare throw passes on the same exception object, so the caller can still tell an
        // AIEnhanceError from a URLError or a JsonError.
        throw;
    }
}

AIEnhanceClient AIEnhanceClientLive::client() const {
    AIEnhanceClient client;
    // Captures a copy of the object, not `this`, so the closure stays valid after the object is
    // gone. The copy is cheap, as it holds only the options.
    client.enhance = [live = *this](const std::string& text, AIProvider provider,
                                    const std::string& apiKey,
                                    const std::optional<std::string>& model,
                                    const std::string& systemPrompt, std::stop_token stop) {
        return live.enhance(text, provider, apiKey, model, systemPrompt, std::move(stop));
    };
    return client;
}

// Relies on that copy: the temporary client is destroyed before the returned closure is first
// called.
AIEnhanceClient AIEnhanceClientLive::liveValue() {
    return AIEnhanceClientLive().client();
}

}  // namespace dictova
