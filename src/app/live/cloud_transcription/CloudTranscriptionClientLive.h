#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "clients/cloud_transcription/CloudTranscriptionClient.h"
#include "platform/net/HttpClient.h"

namespace dictova {

// One upload as it goes on the wire.
struct TranscriptionUpload {
    std::string url;
    net::HttpHeaders headers;
    std::string body;  // multipart/form-data
};

// The live cloud transcription client. It keeps nothing between calls.
class CloudTranscriptionClientLive {
  public:
    struct Options {
        std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    };

    // 25 MiB: the services' own limit. A file of exactly this size is sent.
    static constexpr std::uintmax_t maximumFileSize = 26214400;

    CloudTranscriptionClientLive();
    explicit CloudTranscriptionClientLive(Options options);

    std::string transcribe(const std::filesystem::path& audio, CloudTranscriptionVendor vendor,
                           const std::string& apiKey, const std::string& model,
                           const std::optional<std::string>& language, std::stop_token stop) const;

    CloudTranscriptionClient client() const;
    static CloudTranscriptionClient liveValue();

    // By the file name's extension in lower case: m4a, mp3, wav, webm, ogg; "audio/wav" for any
    // other or none.
    static std::string mimeType(const std::filesystem::path& audio);

    // The upload of `fileBytes` (named after `audio`) to the vendor's address in
    // VendorEndpoints, with the batch model and, when there is one, the vendor's language code.
    static TranscriptionUpload upload(CloudTranscriptionVendor vendor,
                                      const std::filesystem::path& audio,
                                      std::string_view fileBytes, const std::string& apiKey,
                                      const std::string& batchModel,
                                      const std::optional<std::string>& languageCode,
                                      const std::string& boundary);

  private:
    Options options_;
};

}  // namespace dictova
