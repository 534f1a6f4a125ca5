// Reads a recording (a WAV file: 16-bit integer or 32-bit float PCM, any channel count, at a
// rate MonoResampler::usableRate accepts) as the 16 kHz mono float samples the Whisper engine
// takes.
#pragma once

#include <filesystem>
#include <vector>

namespace dictova::RecordingSamples {

// Throws std::runtime_error with a readable text when the file cannot be read or is not
// such a WAV file.
std::vector<float> readMono16k(const std::filesystem::path& file);

}  // namespace dictova::RecordingSamples
