// Decodes a whole mp3 file into memory (libmpg123), for the short feedback sounds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace dictova {

class Mp3DecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct DecodedSound {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::vector<float> interleaved;

    std::size_t frameCount() const { return channels == 0 ? 0 : interleaved.size() / channels; }
};

// Throws Mp3DecodeError when the file cannot be opened or holds no decodable audio. Decoding
// stops at `maximumFrames` (a feedback sound is short; a huge file must not fill memory).
DecodedSound decodeMp3(const std::filesystem::path& path, std::size_t maximumFrames = 10 * 48000);

}  // namespace dictova
