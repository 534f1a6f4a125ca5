// Desktop entries (".desktop" files) as the XDG desktop-entry format defines them: the
// installed applications with their names and icons.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dictova::desktop {

struct DesktopEntry {
    std::string id;  // "org.gnome.Evolution" for .../applications/org.gnome.Evolution.desktop
    std::string name;
    std::string icon;  // an icon-theme name or an absolute path; may be empty
    std::string startupWMClass;
    bool shown = true;  // false for NoDisplay=true, Hidden=true, or an entry that is no application

    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// Reads the [Desktop Entry] group of `text`. None when the group or its Name is missing,
// except for an entry that is not shown: it hides entries of its id in later folders.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id);

// The desktop-file id of `file` under `applicationsFolder`: its relative path with '/' turned
// into '-' and without ".desktop" ("kde4/okular.desktop" gives "kde4-okular").
std::string desktopFileId(const std::filesystem::path& applicationsFolder,
                          const std::filesystem::path& file);

}  // namespace dictova::desktop
