#pragma once

#include <filesystem>
#include <vector>

namespace dictova::SpeechAudioFile {

inline constexpr int sampleRate = 16000;

// The samples of a sound file as the speech engines take them: one channel (the channels
// averaged), 16 kHz, 32-bit float. Throws std::runtime_error when the file cannot be read or
// converted, and when it declares a rate MonoResampler::usableRate refuses.
std::vector<float> readMono16k(const std::filesystem::path& file);

}  // namespace dictova::SpeechAudioFile
