// The application whose window is active on the X display: the window the window manager
// names in _NET_ACTIVE_WINDOW, identified by its GTK application id or its WM_CLASS, and
// named by its desktop entry.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dictova::desktop {

struct ActiveApplication {
    std::string identifier;
    std::optional<std::string> name;
};

// None without a display, without an active window, or when the window carries neither
// identifier. `display` is a display name such as ":1"; empty means $DISPLAY.
std::optional<ActiveApplication> activeApplication(const std::string& display = {});

// The Name= of the first "<identifier>.desktop" (also tried in lower case) in the
// applications folders of the XDG data directories.
std::optional<std::string> desktopEntryName(const std::string& identifier);

}  // namespace dictova::desktop
