#pragma once

#include <string_view>

namespace dictova::text {

// Strips Unicode space separators, tab, U+000A..U+000D, U+0085, U+2028 and U+2029 from both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

// Strips Unicode space separators and tab from both ends; line breaks stay.
std::string_view trimBlanks(std::string_view text);

}  // namespace dictova::text
