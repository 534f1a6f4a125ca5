/*
 * Turns a list of repository-relative paths into files on disk: each path is checked as text, then
 * serves both as the end of the download URL and as the location under the target folder.
 * Transfers run one at a time on the calling thread, and the first failure ends the run.
 */
#include "platform/net/ModelHubFileDownload.h"

#include <stdexcept>
#include <string>

#include "platform/net/HttpClient.h"
#include "platform/net/VendorEndpoints.h"

namespace dictova::net {
namespace {

// Compares whole components, so "a..b" passes while "a/../b" is refused.
bool staysInside(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // The bound includes size() so that a trailing slash is caught: for "a/" the second pass
    // starts at 2 and finds an empty part.
    while (start <= path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        const auto part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

void downloadModelHubFiles(std::string_view repository, const std::vector<std::string>& files,
                           const std::filesystem::path& folder, std::stop_token stop) {
    for (const auto& file : files) {
        if (!staysInside(file))
            throw std::invalid_argument("The file " + file + " would leave the download folder");
    }
    const auto base = VendorEndpoints::baseURL(VendorEndpoints::Vendor::modelHub);
    for (const auto& file : files) {
        const auto target = folder / file;
        std::filesystem::create_directories(target.parent_path());
        const auto result = HttpClient::download(
            base + "/" + std::string(repository) + "/resolve/main/" + file, target, {}, {}, stop);
        // An HTTP error status comes back as a normal result with no file written, so it has to
        // become an exception here.
        if (!result.isSuccess()) {
            throw std::runtime_error("Could not download " + file + " of " +
                                     std::string(repository) + " (HTTP " +
                                     std::to_string(result.status) + ")");
        }
    }
}

}  // namespace dictova::net
