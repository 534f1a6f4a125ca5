#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"

namespace dictova {

// A row of the output-language list; the row without a code stands for automatic detection.
struct Language {
    std::optional<std::string> code;
    std::string name;

    // Identity in the picker; two rows may share it while differing in name.
    std::string id() const { return code.value_or("auto"); }

    bool operator==(const Language&) const = default;
};

}  // namespace dictova

template <>
struct std::hash<dictova::Language> {
    std::size_t operator()(const dictova::Language& language) const noexcept {
        std::size_t h = std::hash<std::string>{}(language.name);
        if (language.code) {
            h ^= std::hash<std::string>{}(*language.code) + 0x9e3779b97f4a7c15ull + (h << 6) +
                 (h >> 2);
        }
        return h;
    }
};

namespace dictova::json {
template <>
struct JsonTraits<Language> {
    static Language read(const Json& value, const std::string& path);
    static Json write(const Language& language);
};
}  // namespace dictova::json
