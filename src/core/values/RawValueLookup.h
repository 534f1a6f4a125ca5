// Reading an enumeration back from the text it is stored as: the one place that walks an
// enumeration's cases for the raw value a file, a setting or a command line holds.
#pragma once

#include <optional>
#include <ranges>
#include <string_view>

namespace dictova {

// The case among `cases` whose rawValue() is `raw`; none when no case has it. rawValue is
// found next to the enumeration.
template <std::ranges::input_range Cases>
constexpr std::optional<std::ranges::range_value_t<Cases>> caseWithRawValue(const Cases& cases,
                                                                            std::string_view raw) {
    for (const auto& value : cases) {
        if (rawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace dictova
