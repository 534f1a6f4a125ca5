/*
 * Asks ICU for a language's name in its own language and orders rows by such names. Both functions
 * fall back rather than fail: a language without a name keeps its identifier, and sorting without
 * a collator compares the plain strings.
 */
#include "features/settings/system_asr/LocaleNames.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace dictova::LocaleNames {

std::string ownDisplayName(const std::string& identifier) {
    const icu::Locale locale = icu::Locale::createFromName(identifier.c_str());
    if (locale.isBogus() || locale.getLanguage()[0] == '\0') {
        return identifier;
    }
    icu::UnicodeString language;
    // The language is looked up alone first, because the full name can be non-empty even for an
    // unknown language, made up of its code and region.
    locale.getDisplayLanguage(locale, language);
    // ICU answers with the code itself when it has no name for the language.
    if (language.isBogus() || language.isEmpty() ||
        language == icu::UnicodeString::fromUTF8(locale.getLanguage())) {
        return identifier;
    }
    icu::UnicodeString name;
    locale.getDisplayName(locale, name);
    std::string text;
    name.toUTF8String(text);
    return text.empty() ? identifier : text;
}

void sortByDisplayName(std::vector<SystemLocaleInfo>& rows) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !collator) {
        // Plain string order puts capitals first: "Zulu" sorts before "deutsch".
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return a.displayName < b.displayName;
        });
        return;
    }
    // Secondary strength: accents count, letter case does not.
    collator->setStrength(icu::Collator::SECONDARY);
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        UErrorCode compareStatus = U_ZERO_ERROR;
        return collator->compareUTF8(a.displayName, b.displayName, compareStatus) == UCOL_LESS;
    });
}

}  // namespace dictova::LocaleNames
