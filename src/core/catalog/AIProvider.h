#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace dictova {

// The services AI enhancement can send a transcript to. Stored in the settings by raw value.
enum class AIProvider { openai, anthropic, gemini, groq, mistral, local, appleIntelligence };

std::string_view rawValue(AIProvider provider);
// Exact, case-sensitive match of a raw value.
std::optional<AIProvider> fromRawValue(std::type_identity<AIProvider>, std::string_view raw);

namespace AIProviders {
// All seven cases in declaration order.
std::span<const AIProvider> allCases();
// allCases() without `local` and `appleIntelligence`.
std::span<const AIProvider> cloudProviders();
std::optional<AIProvider> fromRawValue(std::string_view raw);
// English names; the interface layer translates those of `local` and `appleIntelligence`.
std::string_view displayName(AIProvider provider);
// "dictova_<raw>_key" for cloud providers, none for `local` and `appleIntelligence`.
std::optional<std::string> keychainAccount(AIProvider provider);
bool requiresAPIKey(AIProvider provider);
}  // namespace AIProviders

}  // namespace dictova
