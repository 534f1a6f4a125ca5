/*
 * Fetches a model file under a temporary name in the model's own folder, checks status and length,
 * renames it into place and writes the manifest last. A model counts as complete only with both
 * files, so a first download interrupted before the end stays recognisable as incomplete. The stop
 * token is asked again before the rename and before the manifest.
 */
#include "features/settings/LocalLLMDownload.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/json/Json.h"
#include "core/records/DownloadErrorMessage.h"
#include "features/settings/LocalLLMManifest.h"

namespace dictova {

void DownloadProgressDelegate::didWriteData(std::uint64_t totalWritten,
                                            std::optional<std::uint64_t> totalExpected) {
    // An announced length of 0 is treated like an unknown one, which also keeps the division below
    // away from zero.
    if (!totalExpected || *totalExpected < 1 || !onProgress_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const bool last = totalWritten >= *totalExpected;
    // The first report passes because lastReport_ is still empty. A report 30 ms after it is
    // dropped, one after 50 ms goes through.
    if (!last && lastReport_ && now - *lastReport_ < minimumInterval) {
        return;
    }
    lastReport_ = now;
    onProgress_(static_cast<double>(totalWritten) / static_cast<double>(*totalExpected));
}

std::optional<std::string> localLLMDownloadURL(const LocalLLMDownloadClient& client,
                                               const LocalLLMModelInfo& model) {
    return model.downloadURL(client.hubBaseURL());
}

bool downloadLocalLLMModelFile(const LocalLLMDownloadClient& client, const LocalLLMModelInfo& model,
                               const std::string& url,
                               const std::function<void(double)>& onProgress,
                               std::stop_token stop) {
    namespace fs = std::filesystem;
    const fs::path folder = model.modelDirectory();
    fs::create_directories(folder);

    const fs::path destination = folder / model.filename;
    const fs::path partial = folder / ("." + model.filename + ".download");
    // Runs on returns and throws alike. After the rename the temporary name is gone and the
    // removal does nothing.
    struct RemovePartial {
        const fs::path& file;
        ~RemovePartial() {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    } removePartial{partial};

    DownloadProgressDelegate delegate(onProgress);
    ModelFileTransfer result;
    try {
        result = client.fetch(
            url, partial,
            [&](std::uint64_t received, std::optional<std::uint64_t> expected) {
                delegate.didWriteData(received, expected);
            },
            stop);
    } catch (const URLError& error) {
        // A cancelled code without a stop request is a failure like the others and is passed on.
        if (error.code() == URLError::cancelled && stop.stop_requested()) {
            return false;
        }
        throw;
    }
    if (result.status < 200 || result.status >= 300) {
        throw URLError(URLError::badServerResponse, "The model hub answered with HTTP status " +
                                                        std::to_string(result.status) + ".");
    }
    if (const auto& length = result.contentLength) {
        // Compared as text, so "1048576" matches 1048576 bytes written. Without an announced
        // length there is nothing to compare.
        if (*length != std::to_string(result.bytesWritten)) {
            throw URLError(URLError::networkConnectionLost,
                           "The model file did not arrive whole (" +
                               std::to_string(result.bytesWritten) + " of " + *length + " bytes).");
        }
    }

    // A cancelled download must not put anything back after the clean-up.
    if (stop.stop_requested()) {
        return false;
    }
    fs::rename(partial, destination);

    if (stop.stop_requested()) {
        return false;
    }
    const std::string manifest = json::writeDocument(LocalLLMManifest::of(model));
    std::ofstream out(folder / "manifest.json", std::ios::binary | std::ios::trunc);
    out << manifest;
    // Flushed before the check, so that a write error still held back by the buffer shows up in
    // the stream's state.
    out.flush();
    if (!out) {
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(),
                                "Could not write the model's manifest");
    }
    return true;
}

}  // namespace dictova
