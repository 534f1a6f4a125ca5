/*
 * Chooses the interface language and supplies each language's tag, native name and flag from one
 * table. Environment variables are turned into an ordered list of tags without duplicates, and
 * systemPreferred() walks that list until a tag matches a supported language, or returns the
 * caller's fallback. The enum value doubles as the index into the table, so the two must keep the
 * same order.
 */
#include "core/records/UILanguage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace dictova {
namespace {

struct Row {
    std::string_view tag;
    std::string_view nativeName;
    std::string_view flag;
};

// Flags are the regional-indicator pairs of the countries.
constexpr std::array<Row, 13> rows{{
    {"zh-Hant", "繁體中文", "🇹🇼"},
    {"en", "English", "🇺🇸"},
    {"ja", "日本語", "🇯🇵"},
    {"ko", "한국어", "🇰🇷"},
    {"de", "Deutsch", "🇩🇪"},
    {"es", "Español", "🇪🇸"},
    {"vi", "Tiếng Việt", "🇻🇳"},
    {"fr", "Français", "🇫🇷"},
    {"hi", "हिन्दी", "🇮🇳"},
    {"th", "ไทย", "🇹🇭"},
    {"id", "Bahasa Indonesia", "🇮🇩"},
    {"pt-BR", "Português (Brasil)", "🇧🇷"},
    {"pt-PT", "Português (Portugal)", "🇵🇹"},
}};

// Indexes without a bounds check: row 0 has to be zhHant, row 1 en and so on to ptPT in row 12,
// and a value cast from outside the enum would read past the table.
const Row& rowOf(UILanguage language) {
    return rows[static_cast<std::size_t>(language)];
}

// "zh_TW.UTF-8@euro" -> "zh-TW"; empty for the C/POSIX locales and empty values.
std::string tagFromPosixLocale(std::string_view locale) {
    // The cut comes before the test for C and POSIX so that "C.UTF-8" is recognised as "C" and
    // names no language.
    auto end = locale.find_first_of(".@");
    if (end != std::string_view::npos) {
        locale = locale.substr(0, end);
    }
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return {};
    }
    std::string tag(locale);
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}

std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Copied at once, because the buffer getenv() returns may change when the environment is
    // modified.
    return std::string(value);
}

}  // namespace

std::string_view rawValue(UILanguage language) {
    return rowOf(language).tag;
}

std::optional<UILanguage> fromRawValue(std::type_identity<UILanguage>, std::string_view tag) {
    for (auto language : UILanguages::allCases) {
        if (rowOf(language).tag == tag) {
            return language;
        }
    }
    return std::nullopt;
}

std::string_view nativeName(UILanguage language) {
    return rowOf(language).nativeName;
}

std::string_view flag(UILanguage language) {
    return rowOf(language).flag;
}

namespace UILanguages {

std::vector<std::string> preferredLanguagesFromEnvironment(const EnvironmentLookup& lookup) {
    // An empty `lookup` means the process environment. Unset and empty variables both come back as
    // an empty string, which lets the fallbacks below test for one thing.
    auto get = [&](const char* name) -> std::string {
        auto value = lookup ? lookup(name) : processEnvironment(name);
        return value.value_or(std::string());
    };
    std::vector<std::string> tags;
    auto add = [&](std::string_view locale) {
        auto tag = tagFromPosixLocale(locale);
        if (!tag.empty() && std::find(tags.begin(), tags.end(), tag) == tags.end()) {
            tags.push_back(std::move(tag));
        }
    };

    // A LANGUAGE of "de_AT::fr:de-AT" yields "de-AT" and "fr": the empty element and the repeated
    // tag are dropped by add(), and the first position of a tag is the one kept.
    std::string languageList = get("LANGUAGE");
    std::string_view rest = languageList;
    while (!rest.empty()) {
        auto colon = rest.find(':');
        // For the last element `colon` is npos, and substr() then takes everything that is left.
        add(rest.substr(0, colon));
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    // A variable that is set but empty counts as unset, so an empty LC_ALL still lets LC_MESSAGES
    // or LANG decide.
    std::string messagesLocale = get("LC_ALL");
    if (messagesLocale.empty()) {
        messagesLocale = get("LC_MESSAGES");
    }
    if (messagesLocale.empty()) {
        messagesLocale = get("LANG");
    }
    add(messagesLocale);
    return tags;
}

// "pt-BR" gives "pt" and "EN_us" gives "en", while "x-private" gives an empty string because its
// first part is a single letter.
std::string languageCode(std::string_view tag) {
    auto end = tag.find_first_of("-_");
    auto first = tag.substr(0, end);
    if (first.size() < 2 || first.size() > 3) {
        return {};
    }
    std::string code;
    for (char c : first) {
        // The cast is needed because std::isalpha() is undefined for negative values, which bytes
        // above 0x7F have where char is signed.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            return {};
        }
        code.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return code;
}

UILanguage systemPreferred(UILanguage fallback,
                           const std::vector<std::string>& preferredLanguages) {
    // Both passes finish for one tag before the next is looked at, so a match by code alone on an
    // earlier tag beats an exact match on a later one: "pt-AO" followed by "en" gives ptBR.
    for (const auto& tag : preferredLanguages) {
        for (auto language : allCases) {
            if (tag.starts_with(rawValue(language))) {
                return language;
            }
        }
        // Catches regions without a case of their own: "zh-TW" does not start with "zh-Hant" but
        // shares the code "zh". Where two cases share a code the earlier in allCases wins, so
        // plain "pt" becomes ptBR. An empty code matches nothing, since every case has a code.
        auto code = languageCode(tag);
        for (auto language : allCases) {
            if (languageCode(rawValue(language)) == code) {
                return language;
            }
        }
    }
    return fallback;
}

UILanguage systemPreferred(UILanguage fallback) {
    return systemPreferred(fallback, preferredLanguagesFromEnvironment());
}

}  // namespace UILanguages
}  // namespace dictova
