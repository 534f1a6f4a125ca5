// Starting a program at login on a Linux desktop: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<id>.desktop, which every desktop that follows the
// freedesktop.org autostart rules runs when the user's session begins.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dictova::desktop {

class AutostartEntry {
  public:
    // `id` names the file ("com.dictova.macos"); `name` is what session managers list.
    AutostartEntry(std::string id, std::string name);

    // $XDG_CONFIG_HOME (when absolute) or ~/.config, then autostart/<id>.desktop.
    std::filesystem::path path() const;

    // Writes the entry so that it starts `executable` (whole or not at all). Throws
    // std::runtime_error when the path cannot be written in an entry (a line break) or the
    // file cannot be written.
    void install(const std::filesystem::path& executable) const;
    // Removes the entry; an entry already gone is fine. Throws std::runtime_error.
    void remove() const;
    bool isInstalled() const;

    // The Exec value for `executable`: quoted and escaped as the Desktop Entry
    // specification asks, so spaces, quotes, "$" and "%" in the path survive.
    static std::string execValue(const std::filesystem::path& executable);

  private:
    std::string id_;
    std::string name_;
};

// The file that starts this program again: `appImage` when it names an absolute regular file,
// else where `selfLink` points. Throws std::runtime_error when the link cannot be read or names
// a file replaced since the start.
std::filesystem::path executableToStart(const char* appImage,
                                        const std::filesystem::path& selfLink);

// The file that starts the running program again: $APPIMAGE or /proc/self/exe, as above.
std::filesystem::path currentExecutable();

}  // namespace dictova::desktop
