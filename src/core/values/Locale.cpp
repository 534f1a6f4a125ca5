/*
 * Rewrites a locale identifier with hyphens and BCP 47 letter case, choosing the case by a
 * subtag's position and length: "ZH_hant_tw" becomes "zh-Hant-TW".
 */
#include "core/values/Locale.h"

#include <cctype>
#include <vector>

namespace dictova {
namespace {

std::vector<std::string> subtags(std::string_view identifier) {
    // Starting with one empty part makes an empty identifier yield an empty result; doubled
    // separators give empty parts too.
    std::vector<std::string> parts(1);
    for (const char c : identifier) {
        if (c == '-' || c == '_') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// True for an empty string, so callers check the length as well.
bool allLetters(const std::string& s) {
    for (const unsigned char c : s) {
        if (!std::isalpha(c))
            return false;
    }
    return true;
}

}  // namespace

std::string Locale::bcp47Identifier() const {
    auto parts = subtags(identifier);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto& part = parts[i];
        if (i == 0) {
            for (auto& c : part)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (part.size() == 4 && allLetters(part)) {
            // Four letters are a script such as "Hant".
            for (std::size_t k = 0; k < part.size(); ++k) {
                const auto c = static_cast<unsigned char>(part[k]);
                part[k] = static_cast<char>(k == 0 ? std::toupper(c) : std::tolower(c));
            }
        } else if (part.size() == 2 && allLetters(part)) {
            // Two letters are a region; a numeric one such as "419" passes through unchanged.
            for (auto& c : part)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (i > 0)
            out += '-';
        out += part;
    }
    return out;
}

}  // namespace dictova
