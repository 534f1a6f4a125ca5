#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/rules/WordRules.h"

namespace dictova::WordRemappingApplier {

// Replaces each enabled rule's literal `match`, found as a whole word in any letter case, by its
// `replacement` (where \n, \t, \r and \\ are escapes and "$0" is the matched text).
std::string apply(std::string_view text, const std::vector<WordRemapping>& remappings);

}  // namespace dictova::WordRemappingApplier
