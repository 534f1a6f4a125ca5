/*
 * Maps each AI provider to its stored name, its display name and the account name of its API key,
 * and lists the providers as a whole or cloud ones only. Reading a stored name back runs rawValue
 * over the full list, so the spelling is kept in one place. The enum, the two lists and the
 * switches have to be extended together.
 */
#include "core/catalog/AIProvider.h"

#include <array>

namespace dictova {

namespace {
// fromRawValue searches this array, so a provider missing from it could be written by raw value
// but not read back.
constexpr std::array kAllProviders{
    AIProvider::openai,  AIProvider::anthropic, AIProvider::gemini,           AIProvider::groq,
    AIProvider::mistral, AIProvider::local,     AIProvider::appleIntelligence};
// Kept by hand beside requiresAPIKey, which tells the same five providers apart by exclusion; a
// new provider without a key has to be left out here and named there.
constexpr std::array kCloudProviders{AIProvider::openai, AIProvider::anthropic, AIProvider::gemini,
                                     AIProvider::groq, AIProvider::mistral};
}  // namespace

std::string_view rawValue(AIProvider provider) {
    switch (provider) {
        case AIProvider::openai:
            return "openai";
        case AIProvider::anthropic:
            return "anthropic";
        case AIProvider::gemini:
            return "gemini";
        case AIProvider::groq:
            return "groq";
        case AIProvider::mistral:
            return "mistral";
        case AIProvider::local:
            return "local";
        case AIProvider::appleIntelligence:
            return "appleIntelligence";
    }
    // Reached only for a value outside the enumerators, which is then reported as "openai".
    return "openai";
}

std::optional<AIProvider> fromRawValue(std::type_identity<AIProvider>, std::string_view raw) {
    for (AIProvider provider : kAllProviders) {
        if (rawValue(provider) == raw)
            return provider;
    }
    return std::nullopt;
}

namespace AIProviders {

// The span views a constant array with static lifetime, so callers may keep it.
std::span<const AIProvider> allCases() {
    return kAllProviders;
}

std::span<const AIProvider> cloudProviders() {
    return kCloudProviders;
}

// Forwards with the tag that selects the AIProvider overload. The `dictova::` qualifier is needed
// because this function hides the outer one of the same name.
std::optional<AIProvider> fromRawValue(std::string_view raw) {
    return dictova::fromRawValue(std::type_identity<AIProvider>{}, raw);
}

std::string_view displayName(AIProvider provider) {
    switch (provider) {
        case AIProvider::openai:
            return "OpenAI";
        case AIProvider::anthropic:
            return "Anthropic";
        case AIProvider::gemini:
            return "Google Gemini";
        case AIProvider::groq:
            return "Groq";
        case AIProvider::mistral:
            return "Mistral";
        case AIProvider::local:
            return "Local (On-Device)";
        case AIProvider::appleIntelligence:
            return "Apple Intelligence";
    }
    return "";
}

// Any provider not named here counts as needing a key, including one added later.
bool requiresAPIKey(AIProvider provider) {
    return provider != AIProvider::local && provider != AIProvider::appleIntelligence;
}

// For `openai` this gives "dictova_openai_key". The name is derived from the raw value, so
// changing a raw value also changes the account under which the key is looked up.
std::optional<std::string> keychainAccount(AIProvider provider) {
    if (!requiresAPIKey(provider))
        return std::nullopt;
    return "dictova_" + std::string(rawValue(provider)) + "_key";
}

}  // namespace AIProviders
}  // namespace dictova
