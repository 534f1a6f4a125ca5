#pragma once

#include <string>
#include <string_view>

namespace dictova {

// A language, and optionally a script and region, named by the identifier it was made from:
// "en_US", "en-US", "zh-Hans". Two locales are the same value when their identifiers are;
// whether they name the same language is a question for bcp47Identifier().
struct Locale {
    std::string identifier;

    Locale() = default;
    explicit Locale(std::string identifier) : identifier(std::move(identifier)) {}

    // The BCP 47 form: subtags joined by "-" (an "_" separates them too), the language in lower
    // case, a four-letter script capitalised, a two-letter region in upper case; every other
    // subtag keeps its letters. "en_us" and "en-US" both give "en-US".
    std::string bcp47Identifier() const;

    friend bool operator==(const Locale&, const Locale&) = default;
};

}  // namespace dictova
