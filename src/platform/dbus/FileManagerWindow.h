// Showing a folder in the desktop's file manager: the org.freedesktop.FileManager1 service on the
// session bus (Nautilus, Dolphin, Nemo, Thunar, ...), else xdg-open on the folder. Paths travel
// as file URLs or as a program argument, never through a shell.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace dictova::dbus {

// Asks the file manager to open a window on `folder` with nothing selected. False when no
// file-manager service answered (none runs, or the call failed).
bool showFolderInFileManager(const std::filesystem::path& folder);

// Starts `xdg-open <folder>` detached, without XDG_CACHE_HOME in its environment; false when it
// could not be started.
bool openFolderWithDefaultApplication(const std::filesystem::path& folder);

// The service first, then xdg-open; failures are logged.
void showFolder(const std::filesystem::path& folder);

}  // namespace dictova::dbus
