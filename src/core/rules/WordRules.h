#pragma once

#include <string>

#include "core/json/Json.h"

namespace dictova {

// Deletes whatever `pattern` (ICU regular expression) matches as a whole word or phrase.
struct WordRemoval {
    Uuid id;
    bool isEnabled = true;
    std::string pattern;

    bool operator==(const WordRemoval&) const = default;
};

// Replaces a literal word or phrase; `replacement` understands \n, \t, \r and \\ and "$0".
struct WordRemapping {
    Uuid id;
    bool isEnabled = true;
    std::string match;
    std::string replacement;

    bool operator==(const WordRemapping&) const = default;
};

namespace json {

// Every key is required: a rule with a missing key fails the document that holds it.
template <>
struct JsonTraits<WordRemoval> {
    static WordRemoval read(const Json& value, const std::string& path);
    static Json write(const WordRemoval& rule);
};

template <>
struct JsonTraits<WordRemapping> {
    static WordRemapping read(const Json& value, const std::string& path);
    static Json write(const WordRemapping& rule);
};

}  // namespace json
}  // namespace dictova
