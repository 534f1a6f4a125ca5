// The network side of local language-model downloads: where the model hub is, and one file
// streamed from it to disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "arch/Operation.h"

namespace dictova {

struct ModelFileTransfer {
    long status = 0;
    // The length the server announced, as it wrote it; none for a chunked answer.
    std::optional<std::string> contentLength;
    std::uint64_t bytesWritten = 0;
};

// Bytes so far and the size announced (none when the server announced none).
using ModelFileProgress =
    std::function<void(std::uint64_t received, std::optional<std::uint64_t> expected)>;

struct LocalLLMDownloadClient {
    static constexpr std::string_view key = "localLLMDownload";

    // The model hub's web root in force, ending in "/".
    Operation<std::string()> hubBaseURL{"LocalLLMDownloadClient.hubBaseURL"};
    // Streams a 2xx body into `destination`; another status writes nothing and comes back as
    // it is. Throws URLError (cancelled once `stop` is requested) or std::system_error.
    Operation<ModelFileTransfer(const std::string& url, const std::filesystem::path& destination,
                                const ModelFileProgress& progress, std::stop_token stop)>
        fetch{"LocalLLMDownloadClient.fetch"};

    static LocalLLMDownloadClient testValue() { return {}; }
};

}  // namespace dictova
