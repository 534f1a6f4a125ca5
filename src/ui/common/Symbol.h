// A named symbol of the screens ("checkmark.circle.fill"). Screens write symbol names only
// as _symbol literals ("waveform"_symbol), so a test can find every name they use and check that
// the icon table has it.
#pragma once

#include <cstddef>
#include <string_view>

namespace dictova {

struct Symbol {
    std::string_view name;
    friend bool operator==(const Symbol&, const Symbol&) = default;
};

inline namespace symbol_literals {
constexpr Symbol operator""_symbol(const char* text, std::size_t length) {
    return Symbol{std::string_view(text, length)};
}
}  // namespace symbol_literals

}  // namespace dictova
