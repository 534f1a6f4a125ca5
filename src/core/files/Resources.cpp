/*
 * Finds the folder that holds the shipped data and reads single files from it. A lookup goes
 * through pathForResource, which vets the name parts, asks resourceFolder for the base and checks
 * that the file exists; readResource then adds the reading. Nothing found is cached, so a changed
 * override or environment variable shows at the next lookup. The testing override is the one piece
 * of mutable shared state here, and a mutex guards it.
 */
#include "core/files/Resources.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>

namespace dictova::Resources {

namespace {

std::mutex overrideMutex;
std::optional<std::filesystem::path> testingFolder;

// The error_code overload turns a missing or unreadable path into false instead of an exception,
// so a bad candidate is simply passed over.
bool isFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::optional<std::filesystem::path> installedBesideProgram() {
    std::error_code error;
    // The link names the running executable however it was started. A program at /opt/app/bin/tool
    // gives /opt/app/share/dictova; one whose folder is not called "bin" gives none.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || program.empty()) {
        return std::nullopt;
    }
    const auto bin = program.parent_path();
    if (bin.filename() != "bin") {
        return std::nullopt;
    }
    auto folder = bin.parent_path() / "share" / "dictova";
    return isFolder(folder) ? std::optional(folder) : std::nullopt;
}

// A name part is one plain file-name component.
bool isPlainComponent(std::string_view part, bool mayBeEmpty) {
    if (part.empty()) {
        return mayBeEmpty;
    }
    return part != "." && part != ".." && part.find('/') == std::string_view::npos &&
           part.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::filesystem::path> resourceFolder() {
    {
        // The override is returned as it was set, without a check that it exists. The lock ends
        // with this block, before the file-system checks below.
        std::lock_guard lock(overrideMutex);
        if (testingFolder) {
            return testingFolder;
        }
    }
    // A relative path or one that is not a folder is ignored, and the search goes on with the next
    // candidate.
    if (const char* variable = std::getenv("DICTOVA_RESOURCES_DIR");
        variable != nullptr && variable[0] == '/' && isFolder(variable)) {
        return std::filesystem::path(variable);
    }
    if (auto installed = installedBesideProgram()) {
        return installed;
    }
    for (const char* candidate : {DICTOVA_BUILD_RESOURCES_DIR, DICTOVA_INSTALL_DATA_DIR}) {
        if (isFolder(candidate)) {
            return std::filesystem::path(candidate);
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> pathForResource(std::string_view name,
                                                     std::string_view extension,
                                                     std::string_view subfolder) {
    if (!isPlainComponent(name, false) || !isPlainComponent(subfolder, true) ||
        extension.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    const auto folder = resourceFolder();
    if (!folder) {
        return std::nullopt;
    }
    std::string fileName(name);
    if (!extension.empty()) {
        fileName += '.';
        fileName += extension;
    }
    // The extension was checked only for "/", so a NUL character inside it is caught here, on the
    // joined name.
    if (!isPlainComponent(fileName, false)) {
        return std::nullopt;
    }
    auto path = subfolder.empty() ? *folder / fileName : *folder / subfolder / fileName;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    return path;
}

// An empty file gives an empty string, which callers can tell from none.
std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> readResource(std::string_view name, std::string_view extension,
                                        std::string_view subfolder) {
    const auto file = pathForResource(name, extension, subfolder);
    if (!file) {
        return std::nullopt;
    }
    return readFile(*file);
}

void setResourceFolderForTesting(std::optional<std::filesystem::path> folder) {
    std::lock_guard lock(overrideMutex);
    testingFolder = std::move(folder);
}

}  // namespace dictova::Resources
