#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace dictova {

// The languages the interface can be shown in. The settings keep the tag (raw value) as a
// plain string, so a tag that names no case survives a read and write unchanged.
enum class UILanguage : std::uint8_t { zhHant, en, ja, ko, de, es, vi, fr, hi, th, id, ptBR, ptPT };

namespace UILanguages {
inline constexpr std::array<UILanguage, 13> allCases{
    UILanguage::zhHant, UILanguage::en,   UILanguage::ja,  UILanguage::ko, UILanguage::de,
    UILanguage::es,     UILanguage::vi,   UILanguage::fr,  UILanguage::hi, UILanguage::th,
    UILanguage::id,     UILanguage::ptBR, UILanguage::ptPT};

// Reads one environment variable; nullopt when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The user's preferred languages as tags ("zh-TW", "en-GB"), most preferred first, from
// LANGUAGE (a colon-separated list), then the locale that decides message texts (LC_ALL,
// else LC_MESSAGES, else LANG). POSIX forms such as "zh_TW.UTF-8" are turned into tags; the
// "C" and "POSIX" locales name no language.
std::vector<std::string> preferredLanguagesFromEnvironment(const EnvironmentLookup& lookup = {});

// The tag's language code: its first subtag in lower case when that is two or three letters,
// else empty.
std::string languageCode(std::string_view tag);

// The case that best matches the preferred languages, most preferred first: for each tag, the
// first case whose tag is a prefix of it, else the first case with the same language code.
UILanguage systemPreferred(UILanguage fallback, const std::vector<std::string>& preferredLanguages);

// The same, with the preferred languages taken from the process environment.
UILanguage systemPreferred(UILanguage fallback);
}  // namespace UILanguages

std::string_view rawValue(UILanguage language);
std::optional<UILanguage> fromRawValue(std::type_identity<UILanguage>, std::string_view tag);
std::string_view nativeName(UILanguage language);
std::string_view flag(UILanguage language);

}  // namespace dictova
