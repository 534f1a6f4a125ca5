// Fetching one local language model from the model hub into its folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "clients/local_llm_download/LocalLLMDownloadClient.h"
#include "core/catalog/LocalLLMModelInfo.h"

namespace dictova {

// Turns the transfer's byte counts into completed fractions for the settings. A server that
// announces no length gives none. Reports come at most every 50 ms (the last one always), so a
// fast transfer does not flood the main thread with actions.
class DownloadProgressDelegate {
  public:
    explicit DownloadProgressDelegate(std::function<void(double)> onProgress)
        : onProgress_(std::move(onProgress)) {}

    void didWriteData(std::uint64_t totalWritten, std::optional<std::uint64_t> totalExpected);

    static constexpr std::chrono::milliseconds minimumInterval{50};

  private:
    std::function<void(double)> onProgress_;
    std::optional<std::chrono::steady_clock::time_point> lastReport_;
};

// The model file's address on the model hub in force, or none.
std::optional<std::string> localLLMDownloadURL(const LocalLLMDownloadClient& client,
                                               const LocalLLMModelInfo& model);

// Downloads the model file of `model` from `url` into its folder (made when missing), then
// writes its manifest. The file arrives under a temporary name and replaces an earlier one only
// once it is whole, so a failed or cancelled download never damages a working model. A status
// other than 2xx, or a body shorter or longer than announced, fails and leaves no file. Returns
// false when `stop` was requested: nothing is moved or written after that. Throws on failure
// (URLError, std::system_error, std::filesystem::filesystem_error).
bool downloadLocalLLMModelFile(const LocalLLMDownloadClient& client, const LocalLLMModelInfo& model,
                               const std::string& url,
                               const std::function<void(double)>& onProgress, std::stop_token stop);

}  // namespace dictova
