// A WAV file of float32 samples, written as they come (libsndfile). The file is created anew:
// an existing file or symbolic link at the path fails the open, so nothing planted there is
// followed or overwritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>

typedef struct sf_private_tag SNDFILE;

namespace dictova {

class WavFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class WavFileWriter {
  public:
    // Creates the file with mode 0600. Throws WavFileError.
    WavFileWriter(const std::filesystem::path& path, std::uint32_t rate, std::uint32_t channels);
    ~WavFileWriter();  // close()
    WavFileWriter(const WavFileWriter&) = delete;
    WavFileWriter& operator=(const WavFileWriter&) = delete;

    // Interleaved frames; false when the write failed (the frames are lost for the file).
    bool write(std::span<const float> interleaved);
    // Completes the header. Safe to call twice.
    void close();

  private:
    SNDFILE* file_ = nullptr;
    std::uint32_t channels_;
};

}  // namespace dictova
