#pragma once

#include <string>
#include <string_view>

namespace dictova::text {

// The text without C0 and C1 control characters (U+0000..U+001F, U+007F..U+009F) other than
// tab and newline. An engine's or a vendor's text passes through here before it is typed
// into the focused window or stored: typed into a terminal, ESC and its kin would be run as
// commands. Bytes that are not UTF-8 become U+FFFD, as they would on the clipboard anyway.
std::string withoutControlCharacters(std::string_view text);

}  // namespace dictova::text
