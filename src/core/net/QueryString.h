#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dictova::QueryString {

using Items = std::vector<std::pair<std::string, std::string>>;

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX, so a value
// from the settings can never add a query item or end the address early.
std::string percentEncode(std::string_view text);

// "name=value&name=value" in the given order, names and values percent-encoded.
std::string build(const Items& items);

}  // namespace dictova::QueryString
