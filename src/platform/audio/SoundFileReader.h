// Reads a whole sound file (WAV and the other formats libsndfile knows) into memory as
// interleaved float samples, for playing a recording back.
#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>

#include "platform/audio/Mp3Decoder.h"

namespace dictova {

class SoundFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws SoundFileError when the file is missing, unreadable or not audio, and when it holds
// more than `maximumSamples` samples (a file that would not fit in memory).
DecodedSound readSoundFile(const std::filesystem::path& path,
                           std::size_t maximumSamples = std::size_t{1} << 27);

}  // namespace dictova
