#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace dictova {

// Cloud speech-to-text services. Stored in the settings by raw value.
enum class CloudTranscriptionVendor { openai, groq, mistral, elevenlabs };

std::string_view rawValue(CloudTranscriptionVendor vendor);
// Exact, case-sensitive match of a raw value.
std::optional<CloudTranscriptionVendor> fromRawValue(std::type_identity<CloudTranscriptionVendor>,
                                                     std::string_view raw);

namespace CloudTranscriptionVendors {
std::span<const CloudTranscriptionVendor> allCases();
std::optional<CloudTranscriptionVendor> fromRawValue(std::string_view raw);
std::string_view displayName(CloudTranscriptionVendor vendor);
// "dictova_<raw>_key": the OpenAI, Groq and Mistral keys are shared with AI enhancement.
std::string keychainAccount(CloudTranscriptionVendor vendor);
// The language parameter for this vendor: none for a missing or empty output language, else its
// first two characters in lower case, which ElevenLabs wants as an ISO 639-3 code where known.
std::optional<std::string> languageCode(CloudTranscriptionVendor vendor,
                                        const std::optional<std::string>& outputLanguage);
}  // namespace CloudTranscriptionVendors

}  // namespace dictova
