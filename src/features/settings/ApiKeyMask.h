#pragma once

#include <optional>
#include <string>

namespace dictova {

// What the settings show in place of a stored key, counting the characters a user sees (an
// emoji with its skin tone, a letter with its accent: one each): none for an empty key, one
// bullet per character up to five, else the first two characters, four bullets and the last two.
std::optional<std::string> apiKeyMask(const std::string& key);

}  // namespace dictova
