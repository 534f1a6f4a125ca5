#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>

namespace dictova {

class Logger;

// The audio to hand to the Parakeet or Qwen3 engine for one recording.
struct ParakeetClipPreparationResult {
    std::filesystem::path url;                        // the recording, or its padded copy
    std::optional<std::filesystem::path> cleanupURL;  // the padded copy, to delete afterwards

    // Deletes the padded copy when there is one; never fails and never touches the recording.
    void cleanup() const noexcept;
};

// Both engines are given recordings of at least a minimum length: a shorter one is copied
// next to itself ("<stem>-parakeet-padded.wav", in the recording's own encoding) and filled
// with silence up to exactly the minimum.
namespace ParakeetClipPreparer {

enum class Error { unsupportedFormat, bufferAllocationFailed };

class PreparationError : public std::runtime_error {
  public:
    explicit PreparationError(Error error);
    Error error() const noexcept { return error_; }

  private:
    Error error_;
};

// Throws PreparationError, or std::runtime_error with libsndfile's text when the recording
// cannot be read or the copy cannot be written, or std::filesystem::filesystem_error when an
// old copy cannot be removed.
ParakeetClipPreparationResult prepareClip(const std::filesystem::path& url, const Logger& logger,
                                          double minimumDuration);

// Where the padded copy of a recording goes.
std::filesystem::path paddedClipURL(const std::filesystem::path& url);

}  // namespace ParakeetClipPreparer

}  // namespace dictova
