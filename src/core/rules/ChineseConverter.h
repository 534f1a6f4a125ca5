#pragma once

#include <string>
#include <string_view>

namespace dictova::ChineseConverter {

// Simplified Han characters become Traditional ones (ICU "Hans-Hant"); other text stays.
std::string toTraditional(std::string_view text);

}  // namespace dictova::ChineseConverter
