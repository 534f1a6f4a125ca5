#include "core/files/AppFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/files/FileDescriptor.h"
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
    createPrivateDirectories(directory);
    return directory;
}

void createPrivateDirectories(const fs::path& folder) {
    if (fs::is_directory(folder)) {
        return;
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        fs::create_directories(folder.parent_path());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw fs::filesystem_error("cannot create directory", folder,
                                   std::error_code(errno, std::generic_category()));
    }
    if (!fs::is_directory(folder)) {
        throw fs::filesystem_error("cannot create directory", folder,
                                   std::make_error_code(std::errc::not_a_directory));
    }
}

std::vector<fs::path> closeToOtherUsers(const fs::path& applicationFolder) {
    std::vector<fs::path> changed;
    auto close = [&](const fs::path& path, mode_t kind) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || (info.st_mode & S_IFMT) != kind ||
            info.st_uid != ::geteuid() || (info.st_mode & 077) == 0) {
            return;
        }
        if (::chmod(path.c_str(), info.st_mode & 07700) == 0) {
            changed.push_back(path);
        }
    };
    const fs::path recordings = applicationFolder / std::string(recordingsFolderName);
    for (const fs::path& folder : {applicationFolder, recordings}) {
        close(folder, S_IFDIR);
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            close(it->path(), S_IFREG);
        }
    }
    return changed;
}

std::optional<fs::path> waitingRecordingsFolder() {
    if (auto runtime = absoluteEnvironmentPath("XDG_RUNTIME_DIR")) {
        return *runtime / "dictova";
    }
    return std::nullopt;
}

fs::path temporaryDirectory() {
    const char* value = std::getenv("TMPDIR");
    fs::path folder = value != nullptr && value[0] != '\0' ? fs::path(value) : fs::path("/tmp");
    std::error_code missing;
    if (!fs::is_directory(folder, missing)) {
        folder = "/tmp";
    }
    // The program never changes its current folder, so the folder resolved now is the one the
    // user meant when they started it.
    return fs::absolute(folder).lexically_normal();
}

namespace {

// The recorder's name for a recording: its prefix, an id, ".wav".
bool isWaitingRecordingName(const fs::path& name) {
    const std::string text = name.string();
    return text.starts_with(waitingRecordingPrefix) && name.extension() == ".wav" &&
           text.size() > waitingRecordingPrefix.size() + 4;
}

// A name mkdtemp makes from runFolderPattern: its prefix and six letters or digits.
bool isRunFolderName(const fs::path& name) {
    const std::string text = name.string();
    const std::size_t stem = runFolderPattern.find('X');
    if (text.size() != runFolderPattern.size() ||
        text.compare(0, stem, runFolderPattern, 0, stem) != 0) {
        return false;
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(stem), text.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

// A folder of this user's that no other user can read or add to; the recorder makes its folders
// so, and a folder that is not is not taken for one of them.
bool isOwnPrivateFolder(const struct stat& facts) {
    return S_ISDIR(facts.st_mode) && facts.st_uid == ::geteuid() && (facts.st_mode & 077) == 0;
}

// `folder` without a trailing separator, so that its last component is its name.
fs::path normalFolder(const fs::path& folder) {
    fs::path normal = folder.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

}  // namespace

bool isRecorderFolder(const fs::path& folder) {
    if (!folder.is_absolute()) {
        return false;
    }
    const fs::path normal = normalFolder(folder);
    if (const auto waiting = waitingRecordingsFolder();
        waiting && normal == normalFolder(*waiting)) {
        return true;
    }
    struct stat facts {};
    // lstat: a symbolic link named like our folder is not one.
    return isRunFolderName(normal.filename()) && ::lstat(normal.c_str(), &facts) == 0 &&
           isOwnPrivateFolder(facts);
}

bool isWaitingRecording(const fs::path& audioPath) {
    // The name first: it rules out nearly every entry of a long history without a look at the
    // disk.
    return audioPath.is_absolute() && isWaitingRecordingName(audioPath.filename()) &&
           isRecorderFolder(audioPath.parent_path());
}

void removeRecording(const fs::path& audioPath, const fs::path& recordingsFolder) {
    auto refuse = [&](std::errc why) {
        throw fs::filesystem_error("refusing to remove a file that is not a recording", audioPath,
                                   std::make_error_code(why));
    };
    const fs::path name = audioPath.filename();
    if (!audioPath.is_absolute() || name.empty() || name == "." || name == "..") {
        refuse(std::errc::operation_not_permitted);
    }
    // Compared by where they really are, so "Recordings/../x" and a linked folder on the way
    // count as what they lead to.
    const fs::path folder = fs::canonical(audioPath.parent_path());
    auto isFolder = [&](const fs::path& allowed) {
        std::error_code missing;
        return folder == fs::canonical(allowed, missing) && !missing;
    };
    const auto waiting = waitingRecordingsFolder();
    const bool inRecordings = isFolder(recordingsFolder);
    const bool recorderNaming = isWaitingRecordingName(name);
    const bool inRuntimeFolder = recorderNaming && waiting && isFolder(*waiting);
    const bool inRunFolder = recorderNaming && isRunFolderName(folder.filename());
    if (!inRecordings && !inRuntimeFolder && !inRunFolder) {
        refuse(std::errc::operation_not_permitted);
    }
    // The check and the removal go through one open handle of the folder, so a folder swapped
    // in between cannot redirect the removal.
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) {
        throw fs::filesystem_error("cannot open", folder,
                                   std::error_code(errno, std::generic_category()));
    }
    struct stat info {};
    if (!inRecordings && !inRuntimeFolder) {
        // A folder named like one the recorder makes for a run is one only when it is ours.
        if (::fstat(directory.get(), &info) != 0 || !isOwnPrivateFolder(info)) {
            refuse(std::errc::operation_not_permitted);
        }
    }
    if (::fstatat(directory.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        throw fs::filesystem_error("cannot remove", audioPath,
                                   std::error_code(errno, std::generic_category()));
    }
    if (S_ISDIR(info.st_mode)) {
        refuse(std::errc::is_a_directory);
    }
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        refuse(std::errc::operation_not_permitted);
    }
    if (::unlinkat(directory.get(), name.c_str(), 0) != 0) {
        throw fs::filesystem_error("cannot remove", audioPath,
                                   std::error_code(errno, std::generic_category()));
    }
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
