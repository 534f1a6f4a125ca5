#pragma once

#include <string>
#include <string_view>

namespace dictova::Base64 {

// Standard alphabet, with padding, no line breaks.
std::string encode(std::string_view bytes);

}  // namespace dictova::Base64
