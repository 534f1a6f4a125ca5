// The public model hub: a repository's file listing and its file downloads.
//
// Everything that comes from a listing is outside input. A repository is accepted only
// as owner/name of letters, digits, ".", "_" and "-"; a listed path is written only when
// each of its components is a plain name (no "", ".", "..", no backslash or NUL, not
// absolute) and the file lands inside the folder it was meant for. Each path segment is
// percent-encoded in the request.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/Progress.h"

namespace dictova {

// One element of the hub's tree listing.
struct HFTreeEntry {
    std::string type;  // "file" for a file; folders and anything else are skipped
    std::string path;  // from the repository root, "/"-separated
    std::optional<std::int64_t> size;

    bool operator==(const HFTreeEntry&) const = default;
};

// A file a download wrote, as the model folder's manifest keeps it.
struct HubFileRecord {
    std::string path;
    std::optional<std::uint64_t> size;

    bool operator==(const HubFileRecord&) const = default;
};

namespace HubRepository {

// The domain of the errors (DomainError) raised here.
inline constexpr std::string_view errorDomain = "TranscriptionClient";
inline constexpr int invalidRepositoryCode = -4;
inline constexpr int noModelFilesCode = -5;

// The files a download wrote and their sizes, kept in the model folder so its health
// can be checked without the network. The leading dot keeps it apart from listed files.
inline constexpr std::string_view manifestFileName = ".dictova-manifest.json";
// Prefix of the temporary folders a download fills beside its destination.
inline constexpr std::string_view temporaryFolderPrefix = "dictova-download-";

bool isValidRepositoryId(std::string_view repository);
// Every component a plain name: nothing empty, ".", "..", absolute, with "\" or NUL.
bool isSafeRelativePath(std::string_view path);
// The files a repository download takes: type "file", a path that does not begin with
// "." and has no ".." component. Of these, paths that are not safe as above are skipped.
bool isListedFile(const HFTreeEntry& entry);
// The path with each "/"-separated segment percent-encoded.
std::string encodePath(std::string_view path);

// Throws std::runtime_error when the body is not a list of entries with string "type"
// and "path" (a null or absent "size" is none).
std::vector<HFTreeEntry> decodeListing(std::string_view body);

// Requests the listing (recursive, or the top level only) from the hub named by
// VendorEndpoints. Throws DomainError -4 for an invalid repository, DomainError with the
// HTTP status for an answer other than 200, the network's URLError, or the decoding error.
std::vector<HFTreeEntry> listFiles(std::string_view repository, bool recursive,
                                   std::stop_token stop = {});

// Downloads one file of a repository to `target` (through "<target>.part" beside it).
// A status other than 2xx, or a byte count other than `expectedSize` when given, throws
// DomainError with the HTTP status and leaves nothing behind. `onBytes` sees the bytes
// received so far.
void downloadFile(std::string_view repository, std::string_view path,
                  std::optional<std::uint64_t> expectedSize, const std::filesystem::path& target,
                  const std::function<void(std::uint64_t)>& onBytes, std::stop_token stop = {});

// Downloads the named files of a repository, one after another, each to its repository path
// inside `folder` (parent folders made as needed), as downloadFile does. Every path must be a
// safe relative path: std::invalid_argument otherwise, before anything is fetched. Files
// already fetched stay when a later one fails; the caller removes the folder.
void downloadFiles(std::string_view repository, const std::vector<std::string>& files,
                   const std::filesystem::path& folder, std::stop_token stop = {});

// Writes and reads the manifest of a model folder. Reading gives none for a missing or
// unreadable manifest, or one that names an unsafe path.
void writeManifest(const std::filesystem::path& folder, const std::vector<HubFileRecord>& files);
std::optional<std::vector<HubFileRecord>> readManifest(const std::filesystem::path& folder);

// A new, empty temporary folder beside `destination` (same file system, so it can be
// renamed into place), named "dictova-download-<uuid>".
std::filesystem::path makeTemporaryFolder(const std::filesystem::path& destination);

// Downloads every listed file of a repository into a temporary folder beside
// `destination`, writes the manifest, then replaces `destination` with that folder.
// `outer` follows at half the byte fraction (0 to 50 of its 100 units); no callback is
// called. On failure the temporary folder is removed and the error thrown.
void downloadCustomRepo(std::string_view repository, const std::filesystem::path& destination,
                        Progress& outer, std::stop_token stop = {});

}  // namespace HubRepository

}  // namespace dictova
