// Names and order of the system recogniser's languages, from ICU.
#pragma once

#include <string>
#include <vector>

#include "features/settings/system_asr/SystemLocaleInfo.h"

namespace dictova::LocaleNames {

// The language's name in its own language ("Deutsch (Deutschland)" for de_DE); the identifier
// itself when ICU has no name for the language.
std::string ownDisplayName(const std::string& identifier);

// Sorts by display name with the collation of the user's locale, ignoring letter case; rows
// whose names compare equal keep their order.
void sortByDisplayName(std::vector<SystemLocaleInfo>& rows);

}  // namespace dictova::LocaleNames
