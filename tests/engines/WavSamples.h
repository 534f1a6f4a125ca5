#pragma once

// 16-bit PCM WAV files (festival's speech, resampled by sox) as float samples,
// for the engine tests and the engine benchmark. Read by the program's own reader,
// which never allocates more than the file holds.

#include <filesystem>
#include <vector>

#include "engines/sphinx/SphinxRecognizer.h"

namespace dictova::test {

inline std::vector<float> readWav(const std::filesystem::path& file) {
    return readWav16kMono(file);
}

}  // namespace dictova::test
