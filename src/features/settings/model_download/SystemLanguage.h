// The language of the user's locale (their language and region setting, as ICU's default
// locale reads it from the environment), not the language of this program's interface.
#pragma once

#include <string>

namespace dictova::SystemLanguage {

// "de" for de_DE; "" when the locale names no language.
std::string currentLanguageCode();

// Whether that language is Chinese, Japanese, Korean or Cantonese.
bool isCJKSystemLanguage();

}  // namespace dictova::SystemLanguage
