/*
 * Builds the ordered list of data folders from the environment, falling back to the defaults when
 * add reports that a variable held no absolute path.
 */
#include "platform/desktop/XdgDataFolders.h"

#include <algorithm>
#include <cstdlib>

namespace dictova {

std::vector<std::filesystem::path> xdgDataFolders(const EnvironmentLookup& lookup) {
    const auto read = [&](const char* name) -> std::string {
        if (lookup) {
            return lookup(name).value_or("");
        }
        const char* value = std::getenv(name);
        return value != nullptr ? value : "";
    };
    std::vector<std::filesystem::path> folders;
    const auto add = [&](const std::string& folder) {
        if (folder.empty() || folder.front() != '/') {
            return false;
        }
        auto path = std::filesystem::path(folder).lexically_normal();
        if (std::find(folders.begin(), folders.end(), path) == folders.end()) {
            folders.push_back(std::move(path));
        }
        // A duplicate also counts as usable, so an XDG_DATA_DIRS that only repeats the first
        // folder does not bring in the defaults.
        return true;
    };
    if (!add(read("XDG_DATA_HOME"))) {
        if (const std::string home = read("HOME"); !home.empty() && home.front() == '/') {
            add(home + "/.local/share");
        }
    }
    const std::string dirs = read("XDG_DATA_DIRS");
    bool anyDir = false;
    std::size_t start = 0;
    // For "/a:/b" the pieces start at 0 and 3, and the next start, 6, is past the size of 5 and
    // ends the loop.
    while (start <= dirs.size()) {
        const auto end = std::min(dirs.find(':', start), dirs.size());
        // add stands first so that it still runs once anyDir is true.
        anyDir = add(dirs.substr(start, end - start)) || anyDir;
        start = end + 1;
    }
    if (!anyDir) {
        add("/usr/local/share");
        add("/usr/share");
    }
    return folders;
}

}  // namespace dictova
