#include "core/files/AppFiles.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/files/FileMoves.h"
#include "core/log/DictovaLog.h"

namespace dictova::AppFiles {
namespace fs = std::filesystem;

namespace {

// Relative or empty XDG values are ignored, as the base-directory rules say.
std::optional<fs::path> absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return fs::path(value);
}

std::optional<fs::path> configHome() {
    if (auto configured = absoluteEnvironmentPath("XDG_CONFIG_HOME")) {
        return configured;
    }
    try {
        return homeDirectory() / ".config";
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

// One value of user-dirs.dirs: "$HOME/Documents" or "/abs/path", in double quotes.
std::optional<fs::path> documentsFromUserDirs(const fs::path& home) {
    auto config = configHome();
    if (!config) {
        return std::nullopt;
    }
    std::ifstream file(*config / "user-dirs.dirs");
    std::string line;
    std::optional<fs::path> found;
    while (std::getline(file, line)) {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        std::string_view rest(line);
        rest.remove_prefix(start);
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
        if (!rest.starts_with(key)) {
            continue;
        }
        rest.remove_prefix(key.size());
        if (rest.size() < 2 || rest.front() != '"') {
            continue;
        }
        auto close = rest.find('"', 1);
        if (close == std::string_view::npos) {
            continue;
        }
        std::string value(rest.substr(1, close - 1));
        if (value.starts_with("$HOME")) {
            std::string tail = value.substr(5);
            if (!tail.empty() && tail.front() != '/') {
                continue;
            }
            found = tail.empty() || tail == "/" ? home : home / fs::path(tail).relative_path();
        } else if (value.starts_with("/")) {
            found = fs::path(value);
        }
    }
    return found;
}

}  // namespace

fs::path homeDirectory() {
    if (auto home = absoluteEnvironmentPath("HOME")) {
        return *home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result);
    if (result == nullptr || entry.pw_dir == nullptr || entry.pw_dir[0] != '/') {
        throw fs::filesystem_error(
            "cannot find the home folder",
            std::error_code(error != 0 ? error : ENOENT, std::generic_category()));
    }
    return fs::path(entry.pw_dir);
}

fs::path userApplicationSupportDirectory() {
    fs::path directory;
    if (auto configured = absoluteEnvironmentPath("XDG_DATA_HOME")) {
        directory = *configured;
    } else {
        directory = homeDirectory() / ".local" / "share";
    }
    fs::create_directories(directory);
    return directory;
}

fs::path applicationSupportDirectory() {
    fs::path directory =
        userApplicationSupportDirectory() / std::string(DictovaCoreConstants::bundleIdentifier);
    fs::create_directories(directory);
    return directory;
}

fs::path userDocumentsDirectory() {
    if (auto configured = absoluteEnvironmentPath("XDG_DOCUMENTS_DIR")) {
        return *configured;
    }
    fs::path home;
    try {
        home = homeDirectory();
    } catch (const fs::filesystem_error&) {
        return fs::path("/");
    }
    if (auto fromUserDirs = documentsFromUserDirs(home)) {
        return *fromUserDirs;
    }
    return home / "Documents";
}

fs::path documentLocation(std::string_view fileName) {
    fs::path target;
    try {
        target = applicationSupportDirectory() / fs::path(fileName);
    } catch (const std::exception&) {
        // No application folder: the documents live in Documents, silently.
        target = userDocumentsDirectory() / fs::path(fileName);
    }
    const fs::path legacy = userDocumentsDirectory() / fs::path(fileName);
    copyLegacyFileIfNeeded(legacy, target);
    return target;
}

fs::path settingsFileURL() {
    return documentLocation(settingsFileName);
}
fs::path historyFileURL() {
    return documentLocation(historyFileName);
}
fs::path usageStatsFileURL() {
    return documentLocation(usageStatsFileName);
}

void copyLegacyFileIfNeeded(const fs::path& legacy, const fs::path& target) noexcept {
    try {
        std::error_code ec;
        if (!fs::exists(legacy, ec)) {
            return;
        }
        if (fs::exists(fs::symlink_status(target, ec)) || fs::exists(target, ec)) {
            return;
        }
        FileMoves::copyFileNoReplace(legacy, target);
    } catch (...) {
        // A failed copy leaves the target missing; the next location call tries again.
    }
}

}  // namespace dictova::AppFiles
