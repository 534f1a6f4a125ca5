#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/rules/WordRules.h"

namespace dictova::WordRemovalApplier {

// Deletes what each enabled rule matches as a whole word (case-insensitive), then tidies the
// punctuation and spacing. A text no rule changed comes back byte for byte; a rule whose pattern
// does not compile, or whose search runs too long, is skipped.
std::string apply(std::string_view text, const std::vector<WordRemoval>& removals);

// Collapses blank runs, drops blanks before and repeats of , . ! ? ; : and stray punctuation at
// line starts, drops blanks around line feeds, then trims the ends.
std::string cleanUpPunctuationAndSpacing(std::string_view text);

}  // namespace dictova::WordRemovalApplier
