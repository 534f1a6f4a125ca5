/*
 * Lists a model repository over HTTP, downloads its files and records what was written in a JSON
 * manifest. downloadCustomRepo joins the steps: list, filter, fill a temporary folder file by
 * file, write the manifest, then rename the folder onto the destination. Because the work happens
 * beside the destination, a failure while downloading leaves an existing model folder untouched.
 * Unsuccessful HTTP answers become DomainError with the status as its code, while a listing that
 * cannot be decoded becomes std::runtime_error.
 */
#include "engines/hub/HubRepository.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "core/log/DictovaLog.h"
#include "core/values/DomainError.h"
#include "core/values/Uuid.h"
#include "platform/net/HttpClient.h"
#include "platform/net/VendorEndpoints.h"

namespace dictova::HubRepository {

namespace fs = std::filesystem;

namespace {

bool isPlainName(std::string_view component) {
    return !component.empty() && component != "." && component != "..";
}

std::string hubBase() {
    return VendorEndpoints::baseURL(VendorEndpoints::Vendor::modelHub);
}

// True when `target`, once resolved, lies inside `folder`.
bool liesInside(const fs::path& folder, const fs::path& target) {
    std::error_code error;
    // weakly_canonical resolves links in the part of a path that exists and accepts a tail that
    // does not, so a target can be tested before it is created.
    const auto root = fs::weakly_canonical(folder, error);
    if (error) {
        return false;
    }
    const auto resolved = fs::weakly_canonical(target, error);
    if (error) {
        return false;
    }
    // Compares whole components, not characters: "/a/model-x" is not inside "/a/model". The second
    // condition refuses the folder itself.
    auto [rootEnd, targetIt] =
        std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    return rootEnd == root.end() && targetIt != resolved.end();
}

// Matches ".." only as a whole component: "a/../b" has one, "a..b/c" does not.
bool hasParentComponent(std::string_view path) {
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (path.substr(start, end - start) == "..") {
            return true;
        }
        if (slash == std::string_view::npos) {
            return false;
        }
        start = slash + 1;
    }
}

void removeAllQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

// Best effort: a path that cannot be opened is skipped without an error. A read-only descriptor is
// enough for fsync.
void fsyncPath(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool isValidRepositoryId(std::string_view repository) {
    const auto slash = repository.find('/');
    if (slash == std::string_view::npos) {
        return false;
    }
    // The split is at the first slash. In "a/b/c" the second slash stays in the name part, where
    // the character test refuses it.
    const auto owner = repository.substr(0, slash);
    const auto name = repository.substr(slash + 1);
    auto allowed = [](std::string_view part) {
        if (!isPlainName(part)) {
            return false;
        }
        // The unsigned type matters: passing a negative char to std::isalnum is undefined.
        for (unsigned char c : part) {
            if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') {
                return false;
            }
        }
        return true;
    };
    return allowed(owner) && allowed(name);
}

bool isSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const auto slash = path.find('/', start);
        const auto component = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // Empty components are refused here, which covers both "a//b" and a trailing slash as in
        // "a/".
        if (!isPlainName(component)) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

// The leading-dot test looks at the whole path, so ".gitattributes" is left out but "sub/.config"
// is kept. This is a filter on what to download, looser than isSafeRelativePath, which still has
// to be applied before writing.
bool isListedFile(const HFTreeEntry& entry) {
    return entry.type == "file" && !entry.path.starts_with('.') && !hasParentComponent(entry.path);
}

std::string encodePath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    // Works byte by byte, so a UTF-8 character becomes several escapes: "a b/ü" gives
    // "a%20b/%C3%BC". The slash stays as it is because it separates segments.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

std::vector<HFTreeEntry> decodeListing(std::string_view body) {
    // With exceptions turned off, malformed JSON comes back as a discarded value and ends in the
    // same error as a body of the wrong shape.
    const auto document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_array()) {
        throw std::runtime_error("The model hub's file list could not be read.");
    }
    std::vector<HFTreeEntry> entries;
    for (const auto& element : document) {
        // One malformed entry rejects the whole listing, so a caller does not get a partial one.
        if (!element.is_object() || !element.contains("type") || !element["type"].is_string() ||
            !element.contains("path") || !element["path"].is_string()) {
            throw std::runtime_error("The model hub's file list could not be read.");
        }
        HFTreeEntry entry{element["type"].get<std::string>(), element["path"].get<std::string>(),
                          std::nullopt};
        if (auto size = element.find("size"); size != element.end() && !size->is_null()) {
            // Fractions and strings are refused, but a negative integer passes; downloadCustomRepo
            // treats such a size as unknown.
            if (!size->is_number_integer()) {
                throw std::runtime_error("The model hub's file list could not be read.");
            }
            entry.size = size->get<std::int64_t>();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<HFTreeEntry> listFiles(std::string_view repository, bool recursive,
                                   std::stop_token stop) {
    const std::string repo(repository);
    // Must come before the URL is built, since the id goes into it without encoding.
    if (!isValidRepositoryId(repository)) {
        throw DomainError(std::string(errorDomain), invalidRepositoryCode,
                          "Invalid repo URL: " + repo);
    }
    const std::string url =
        hubBase() + "/api/models/" + repo + "/tree/main" + (recursive ? "?recursive=true" : "");
    const auto response = net::HttpClient::get(url, {}, std::move(stop));
    if (response.status != 200) {
        throw DomainError(
            std::string(errorDomain), static_cast<int>(response.status),
            "Failed to list files in " + repo + " (HTTP " + std::to_string(response.status) + ")");
    }
    return decodeListing(response.body);
}

void downloadFile(std::string_view repository, std::string_view path,
                  std::optional<std::uint64_t> expectedSize, const fs::path& target,
                  const std::function<void(std::uint64_t)>& onBytes, std::stop_token stop) {
    // Callers check the path first, as downloadFiles and downloadCustomRepo do; here it is only
    // encoded for the request.
    const std::string url =
        hubBase() + "/" + std::string(repository) + "/resolve/main/" + encodePath(path);
    fs::path partial = target;
    // += appends to the file name without a separator: "model.bin" becomes "model.bin.part".
    // Staying in the same folder lets the rename below work within one file system.
    partial += ".part";
    const auto result = net::HttpClient::download(
        url, partial,
        [&](std::uint64_t received, std::optional<std::uint64_t>) {
            // Calling an empty std::function would throw std::bad_function_call, and both callers
            // in this namespace pass one.
            if (onBytes) {
                onBytes(received);
            }
        },
        {}, std::move(stop));
    const std::string name(path);
    if (!result.isSuccess()) {
        throw DomainError(
            std::string(errorDomain), static_cast<int>(result.status),
            "Failed to download " + name + " (HTTP " + std::to_string(result.status) + ")");
    }
    // Compared before the rename, so a file of the wrong length does not get the final name.
    // Without an expected size any length is accepted.
    if (expectedSize && result.bytesWritten != *expectedSize) {
        removeAllQuietly(partial);
        throw DomainError(std::string(errorDomain), static_cast<int>(result.status),
                          "Download of " + name + " was incomplete (" +
                              std::to_string(result.bytesWritten) + " of " +
                              std::to_string(*expectedSize) + " bytes)");
    }
    try {
        fs::rename(partial, target);
    } catch (...) {
        removeAllQuietly(partial);
        throw;
    }
}

void downloadFiles(std::string_view repository, const std::vector<std::string>& files,
                   const fs::path& folder, std::stop_token stop) {
    // A separate pass over all paths, so that an unsafe one at the end of the list stops the work
    // before the first request.
    for (const auto& file : files) {
        if (!isSafeRelativePath(file))
            throw std::invalid_argument("The file " + file + " would leave the download folder");
    }
    for (const auto& file : files) {
        const auto target = folder / file;
        // For a file at the top level the parent is the folder itself, so this creates the folder
        // as well.
        fs::create_directories(target.parent_path());
        downloadFile(repository, file, std::nullopt, target, {}, stop);
    }
}

void writeManifest(const fs::path& folder, const std::vector<HubFileRecord>& files) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& file : files) {
        nlohmann::json item{{"path", file.path}};
        // An unknown size is written as null, which readManifest turns back into a record without
        // a size.
        item["size"] = file.size ? nlohmann::json(*file.size) : nlohmann::json(nullptr);
        list.push_back(std::move(item));
    }
    const nlohmann::json document{{"files", std::move(list)}};
    const auto target = folder / manifestFileName;
    auto temporary = target;
    temporary += ".tmp";
    {
        // The block closes the stream before the file is synced and renamed. The explicit flush
        // makes a write error, such as a full disk, visible in the check below; the destructor
        // would swallow it.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << document.dump(2) << '\n';
        out.flush();
        if (!out) {
            removeAllQuietly(temporary);
            throw std::system_error(errno ? errno : EIO, std::generic_category(),
                                    "Could not write the model manifest");
        }
    }
    // The contents are synced before the rename gives them the final name, and the rename replaces
    // an older manifest in one step.
    fsyncPath(temporary);
    fs::rename(temporary, target);
}

std::optional<std::vector<HubFileRecord>> readManifest(const fs::path& folder) {
    std::ifstream in(folder / manifestFileName, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Reading is all or nothing: one bad item makes the whole manifest count as absent rather than
    // giving a shortened list.
    const auto document = nlohmann::json::parse(in, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("files") ||
        !document["files"].is_array()) {
        return std::nullopt;
    }
    std::vector<HubFileRecord> files;
    for (const auto& item : document["files"]) {
        if (!item.is_object() || !item.contains("path") || !item["path"].is_string()) {
            return std::nullopt;
        }
        HubFileRecord record{item["path"].get<std::string>(), std::nullopt};
        if (!isSafeRelativePath(record.path)) {
            return std::nullopt;
        }
        if (auto size = item.find("size"); size != item.end() && !size->is_null()) {
            // The parser stores non-negative integers as unsigned, so 1024 passes while -1 and 1.5
            // are refused.
            if (!size->is_number_unsigned()) {
                return std::nullopt;
            }
            record.size = size->get<std::uint64_t>();
        }
        files.push_back(std::move(record));
    }
    return files;
}

fs::path makeTemporaryFolder(const fs::path& destination) {
    const auto parent = destination.parent_path();
    fs::create_directories(parent);
    // The random part keeps two downloads to the same destination from sharing a folder.
    const auto folder = parent / (std::string(temporaryFolderPrefix) + Uuid::random().string());
    fs::create_directory(folder);
    return folder;
}

void downloadCustomRepo(std::string_view repository, const fs::path& destination, Progress& outer,
                        std::stop_token stop) {
    // inner counts the download from 0 to 100, and follow overwrites outer's completed count with
    // half of it: 40 becomes 20. outer's total is left as the caller set it.
    Progress inner{100, 0};
    auto follow = [&] {
        outer.completedUnitCount =
            static_cast<std::int64_t>(inner.fractionCompleted() * 0.5 * 100.0);
    };
    // Puts outer back to 0 before the listing is requested.
    follow();

    const auto entries = listFiles(repository, true, stop);
    std::vector<HFTreeEntry> listed;
    for (const auto& entry : entries) {
        if (isListedFile(entry)) {
            listed.push_back(entry);
        }
    }
    if (listed.empty()) {
        throw DomainError(std::string(errorDomain), noModelFilesCode,
                          "No model files found in " + std::string(repository));
    }
    std::uint64_t totalBytes = 0;
    for (const auto& entry : listed) {
        // Missing and negative sizes add nothing, so such files do not move the progress when they
        // finish.
        totalBytes += entry.size && *entry.size > 0 ? static_cast<std::uint64_t>(*entry.size) : 0;
    }

    const auto temporary = makeTemporaryFolder(destination);
    try {
        std::uint64_t doneBytes = 0;
        std::vector<HubFileRecord> written;
        for (const auto& entry : listed) {
            const auto target = temporary / entry.path;
            // Paths from the listing are outside input: never written outside the folder.
            if (!isSafeRelativePath(entry.path) || !liesInside(temporary, target)) {
                // A refused entry is skipped without an error and stays out of the manifest. Its
                // size remains in totalBytes, so the running share may stop short of 100 until the
                // end sets it.
                continue;
            }
            fs::create_directories(target.parent_path());
            // Zero is a known size here and is checked against the download; only a missing or
            // negative one turns the check off.
            const std::optional<std::uint64_t> size =
                entry.size && *entry.size >= 0
                    ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*entry.size))
                    : std::nullopt;
            downloadFile(repository, entry.path, size, target, {}, stop);
            // The size comes from the file on disk, so the manifest has one even where the listing
            // gave none.
            written.push_back({entry.path, fs::file_size(target)});
            doneBytes += size.value_or(0);
            // Guards the division when no entry has a usable size. With 300 of 1200 bytes done,
            // inner is 25 and outer 12, as the half is cut off.
            if (totalBytes >= 1) {
                inner.completedUnitCount = static_cast<std::int64_t>(
                    static_cast<double>(doneBytes) / static_cast<double>(totalBytes) * 100.0);
                follow();
            }
        }
        // Written before the rename, so the folder arrives at the destination with its manifest
        // already in it.
        writeManifest(temporary, written);
        // symlink_status looks at a link itself, so even a dangling one is found; remove_all then
        // deletes the link and not what it points to. The old folder has to go first because a
        // rename onto a non-empty directory fails.
        if (fs::exists(fs::symlink_status(destination))) {
            fs::remove_all(destination);
        }
        fs::create_directories(destination.parent_path());
        fs::rename(temporary, destination);
    } catch (...) {
        // Covers every exception from the steps above, a failed rename included, and passes the
        // original error on.
        removeAllQuietly(temporary);
        throw;
    }
    // Reached only on success; it makes outer end at 50 even when sizes were missing or entries
    // skipped.
    inner.completedUnitCount = 100;
    follow();
    DictovaLog::models().info("Downloaded custom repo %s (%ld files)", std::string(repository),
                              static_cast<long>(listed.size()));
}

}  // namespace dictova::HubRepository
