// The desktop's sound theme (the freedesktop.org Sound Theme rules): the theme the user chose,
// the folders themes live in, and the file a theme gives a named sound.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dictova::SoundTheme {

// The theme every other one falls back to.
inline constexpr const char* fallbackTheme = "freedesktop";

// The theme the desktop plays its sounds from: GNOME's org.gnome.desktop.sound theme-name
// where that schema is installed, else (or when it is empty) "freedesktop".
std::string desktopThemeName();

// The folders themes are looked up under, each holding a sounds/ folder: $XDG_DATA_HOME
// (~/.local/share when unset or not absolute), then each absolute entry of $XDG_DATA_DIRS
// (/usr/local/share and /usr/share when it has none).
std::vector<std::filesystem::path> dataFolders();

// The file of the sound `name` ("complete") in `theme`: in sounds/<theme>/<folder>/ under the
// first of `dataFolders` that has it, as .oga, .ogg or .wav, where the folders are those of the
// theme's index.theme made for stereo output ("stereo" for a theme without one). A theme
// without the sound passes the look-up on to the themes its index.theme Inherits, in order,
// and then to "freedesktop". A theme name that is no plain folder name ("", "..", "a/b") names
// no theme. None when no theme has the sound.
std::optional<std::filesystem::path> findSound(
    const std::vector<std::filesystem::path>& dataFolders, const std::string& theme,
    const std::string& name);

}  // namespace dictova::SoundTheme
