#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dictova::RealtimeText {

// Whether the bytes are well-formed UTF-8 (binary frames are read as text only then).
bool isValidUtf8(std::string_view bytes);

// The first `count` user-perceived characters of UTF-8 text, for log lines.
std::string firstCharacters(std::string_view text, std::size_t count);

// The host of "scheme://host[:port][/...]", empty when there is none.
std::string hostOf(std::string_view url);

// Whether `base` is a "ws://" or "wss://" address with a host, as a vendor's base must be.
bool isWebSocketBase(std::string_view base);

}  // namespace dictova::RealtimeText
