// Interface texts are keyed by their English wording, written for a desktop that has a
// Keychain, a Finder, a Dock, System Settings and Apple's speech recogniser. On Linux those
// words name the components the program really uses: the keyring, the file manager, the
// taskbar, the system settings and the system speech recogniser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dictova {

// The Linux wording of an English interface text, or none when it names no such component.
std::optional<std::string> linuxWording(std::string_view english);

}  // namespace dictova
