// The folders desktop data is looked up in, most important first: $XDG_DATA_HOME (or
// ~/.local/share), then each of $XDG_DATA_DIRS (or /usr/local/share and /usr/share when it names
// none). Relative entries are passed over, as the base directory rules say; each folder comes
// once.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dictova {

// Reads an environment variable; the process environment when empty.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

std::vector<std::filesystem::path> xdgDataFolders(const EnvironmentLookup& lookup = {});

}  // namespace dictova
