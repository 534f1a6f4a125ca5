#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dictova {
class EngineError;
class Logger;
}

namespace dictova::SpeechModelCache {

// The engine's model folder under every cache root, lower-case form first. The capitalised
// form is where downloads go, under Application Support, so the third root finds them.
inline constexpr std::string_view vendorDirs[2] = {"ggml/models", "GGML/Models"};
inline constexpr std::string_view downloadVendorDir = vendorDirs[1];

// Where earlier downloads may lie, in this order: $XDG_CACHE_HOME, Application
// Support/com.dictova.macos/cache, Application Support, ~/.cache. Empty or relative
// $XDG_CACHE_HOME is not a root (nothing is ever searched or deleted relative to the current
// folder). Roots that cannot be named are left out; nothing is tested for existence and
// equal roots stay.
std::vector<std::filesystem::path> speechModelCacheRoots();

// The user's data folder ($XDG_DATA_HOME when absolute, else ~/.local/share), not created;
// none when no home folder is known.
std::optional<std::filesystem::path> applicationSupportPath();

// Appends base/name, then every visible entry of `base` whose name begins with `name` (in
// name order). An unreadable or missing base adds nothing more.
void appendCandidates(std::vector<std::filesystem::path>& out, const std::filesystem::path& base,
                      const std::string& name);

// The first regular file under `folder` (at any depth, symbolic links to folders not
// followed) whose name is one of `fileNames`; none when the folder is missing or unreadable.
std::optional<std::filesystem::path> findModelFile(const std::filesystem::path& folder,
                                                   std::span<const std::string> fileNames);

// The first of `candidates` that exists and holds one of `fileNames` (see findModelFile).
std::optional<std::filesystem::path> firstFolderHolding(
    const std::vector<std::filesystem::path>& candidates, std::span<const std::string> fileNames);

// Removes every folder of `folders` that exists. A folder that cannot be removed is logged
// and the others are still tried; the last failure is then thrown.
void removeFolders(const std::vector<std::filesystem::path>& folders, const Logger& logger,
                   std::string_view engineName);

// Bytes in the regular files under `folder`, hidden entries skipped; none when the folder
// cannot be listed.
std::optional<std::uint64_t> directorySize(const std::filesystem::path& folder);

// Whether anything (a dangling symbolic link included) sits at `path`.
bool somethingExists(const std::filesystem::path& path);

// A model file that failed its engine's check is noted by an empty "<file>.damaged" beside
// it: until a new download replaces it, the model is offered for repair, also after a
// restart, instead of as downloaded.
inline constexpr std::string_view damagedSuffix = ".damaged";
// Writes the note and logs it on `logger`; a note that cannot be written is logged too.
void markDamaged(const std::filesystem::path& file, const Logger& logger);
bool isMarkedDamaged(const std::filesystem::path& file);
// Notes the file an engine found to be no model (EngineError modelInvalid) as damaged: the
// file the error names, else `file`. Other failures note nothing; whether a note was made.
bool noteFailedCheck(const EngineError& error, const std::filesystem::path& file,
                     const Logger& logger);
// The names among `fileNames` whose file in `folder` is noted as damaged, in that order.
std::vector<std::string> damagedFiles(const std::filesystem::path& folder,
                                      std::span<const std::string> fileNames);
// Removes a file noted as damaged together with its note, for a new download to replace it;
// a file without a note stays.
void removeDamaged(const std::filesystem::path& file);

}  // namespace dictova::SpeechModelCache
