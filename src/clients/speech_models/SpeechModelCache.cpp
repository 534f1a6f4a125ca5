/*
 * Finds, measures, marks and deletes speech model files below the user's cache and data folders.
 * The roots serve as bases for appendCandidates, whose list firstFolderHolding searches in order,
 * so earlier entries win. Damage is recorded only on disk, as a note beside the model, and each
 * query looks at the disk afresh. Searching and measuring turn file system errors into a missing
 * or partial result, while removeFolders reports them by throwing.
 */
#include "clients/speech_models/SpeechModelCache.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <system_error>

#include "core/files/AppFiles.h"
#include "core/log/DictovaLog.h"
#include "engines/common/EngineError.h"

namespace dictova::SpeechModelCache {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    // Testing the first character rejects an empty value and a relative path alike.
    if (value == nullptr || value[0] != '/')
        return std::nullopt;
    return fs::path(value);
}

std::optional<fs::path> home() {
    // An unknown home folder becomes an empty result, so callers can leave out the roots that
    // depend on it.
    try {
        return AppFiles::homeDirectory();
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

bool hidden(const fs::path& path) {
    const auto name = path.filename().string();
    return !name.empty() && name.front() == '.';
}

fs::path damagedNote(const fs::path& file) {
    // concat adds to the file name without a separator: model.bin becomes model.bin.damaged, in
    // the same folder.
    return fs::path(file).concat(damagedSuffix);
}

}  // namespace

std::optional<fs::path> applicationSupportPath() {
    if (auto configured = absoluteEnvironmentPath("XDG_DATA_HOME"))
        return configured;
    if (auto folder = home())
        return *folder / ".local" / "share";
    return std::nullopt;
}

std::vector<fs::path> speechModelCacheRoots() {
    std::vector<fs::path> roots;
    if (auto cache = absoluteEnvironmentPath("XDG_CACHE_HOME"))
        roots.push_back(*cache);
    // With neither variable set and a home of /home/u, the data folder is /home/u/.local/share;
    // its cache subfolder comes first, then the folder itself, then /home/u/.cache.
    if (auto support = applicationSupportPath()) {
        roots.push_back(*support / DictovaCoreConstants::bundleIdentifier / "cache");
        roots.push_back(*support);
    }
    if (auto folder = home())
        roots.push_back(*folder / ".cache");
    return roots;
}

void appendCandidates(std::vector<fs::path>& out, const fs::path& base, const std::string& name) {
    const auto direct = base / name;
    // Added without a test for existence, so it comes first even when the base cannot be listed.
    out.push_back(direct);
    std::error_code error;
    fs::directory_iterator it(base, error);
    if (error)
        return;
    std::vector<fs::path> siblings;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const auto entry = it->path();
        const auto entryName = entry.filename().string();
        // This is a plain prefix match on files and folders: the name "small" also brings in
        // "small-v2" and "small.en". The direct path is already in the list and must not appear
        // twice.
        if (hidden(entry) || !entryName.starts_with(name) || entry == direct)
            continue;
        siblings.push_back(entry);
    }
    // Directory order is unspecified; sorting makes the choice among siblings repeatable.
    std::sort(siblings.begin(), siblings.end());
    out.insert(out.end(), siblings.begin(), siblings.end());
}

std::optional<fs::path> findModelFile(const fs::path& folder,
                                      std::span<const std::string> fileNames) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    if (error)
        return std::nullopt;
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        // An error partway gives no result at all, unlike directorySize, which keeps its partial
        // sum.
        if (error)
            return std::nullopt;
        const auto name = it->path().filename().string();
        if (std::find(fileNames.begin(), fileNames.end(), name) == fileNames.end())
            continue;
        std::error_code statusError;
        // A folder that bears a wanted name is passed over and the walk goes on; a symbolic link
        // to a regular file counts.
        if (it->is_regular_file(statusError))
            return it->path();
    }
    return std::nullopt;
}

std::optional<std::uint64_t> directorySize(const fs::path& folder) {
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    if (error)
        return std::nullopt;
    std::uint64_t total = 0;
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;  // what was counted so far stands
        // Skipping the entry alone would not be enough: the walk would still enter a hidden folder
        // and count the visible names inside it.
        if (hidden(it->path())) {
            if (it->is_directory(error))
                it.disable_recursion_pending();
            error.clear();
            continue;
        }
        std::error_code statusError;
        if (!it->is_regular_file(statusError))
            continue;
        const auto size = it->file_size(statusError);
        // A file that vanishes between being listed and being measured adds nothing.
        if (!statusError)
            total += size;
    }
    return total;
}

bool somethingExists(const fs::path& path) {
    std::error_code error;
    // The link itself is examined, not its target. A path whose status cannot be read counts as
    // absent.
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

void markDamaged(const fs::path& file, const Logger& logger) {
    const auto note = damagedNote(file);
    // The temporary stream creates the note and closes it within this statement, so the check
    // below sees the result on disk. Success is judged by the note being there, not by the
    // stream's state.
    std::ofstream(note, std::ios::binary | std::ios::trunc);
    if (isMarkedDamaged(file))
        logger.error("%s failed its check; it needs a new download", file.filename().string());
    else
        logger.error("%s failed its check, and that could not be noted at %s",
                     file.filename().string(), note.string());
}

bool isMarkedDamaged(const fs::path& file) {
    // Only the note is looked at, so a model file that is itself gone still counts as damaged.
    return somethingExists(damagedNote(file));
}

bool noteFailedCheck(const EngineError& error, const fs::path& file, const Logger& logger) {
    if (error.kind() != EngineError::Kind::modelInvalid)
        return false;
    const auto named = error.file();
    markDamaged(named.empty() ? file : named, logger);
    return true;
}

std::vector<std::string> damagedFiles(const fs::path& folder,
                                      std::span<const std::string> fileNames) {
    std::vector<std::string> damaged;
    for (const auto& name : fileNames)
        if (isMarkedDamaged(folder / name))
            damaged.push_back(name);
    return damaged;
}

void removeDamaged(const fs::path& file) {
    if (!isMarkedDamaged(file))
        return;
    std::error_code ignored;
    fs::remove(file, ignored);
    fs::remove(damagedNote(file), ignored);
}

std::optional<fs::path> firstFolderHolding(const std::vector<fs::path>& candidates,
                                           std::span<const std::string> fileNames) {
    // Existing is not enough: a folder without a wanted file is passed over, and so is a plain
    // file that appendCandidates picked up, since it cannot be walked.
    for (const auto& candidate : candidates)
        if (somethingExists(candidate) && findModelFile(candidate, fileNames))
            return candidate;
    return std::nullopt;
}

void removeFolders(const std::vector<fs::path>& folders, const Logger& logger,
                   std::string_view engineName) {
    std::exception_ptr last;
    for (const auto& folder : folders) {
        if (!somethingExists(folder))
            continue;
        std::error_code error;
        // A symbolic link is removed as a link; the folder it points to stays.
        fs::remove_all(folder, error);
        if (error) {
            logger.error("Failed to delete %s cache at %{private}s: %s", engineName,
                         folder.string(), error.message());
            // Kept rather than thrown here, which would end the loop. If the first two of three
            // folders fail, the third is still tried and the second's error is the one thrown.
            last = std::make_exception_ptr(
                fs::filesystem_error("Cannot delete the model folder", folder, error));
        }
    }
    if (last)
        std::rethrow_exception(last);
}

}  // namespace dictova::SpeechModelCache
