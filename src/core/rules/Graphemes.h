#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace dictova::text {

// The text cut into user-perceived characters (extended grapheme clusters): "क", "ि" form one,
// as do a flag's two regional indicators and a family joined by zero-width joiners. The views
// point into `utf8`. Bytes that are not UTF-8 stand one per character.
std::vector<std::string_view> graphemeClusters(std::string_view utf8);

// How many user-perceived characters the text has; what every count of characters means here.
std::size_t characterCount(std::string_view utf8);

}  // namespace dictova::text
