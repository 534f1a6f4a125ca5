// Writing and reading small sound files in tests, through libsndfile.
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace dictova::test {

struct SoundFile {
    int sampleRate = 16000;
    int channels = 1;
    std::vector<float> samples;  // interleaved
    // Float by default, so that samples come back exactly as they were written.
    int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

    // A frame is one sample for each channel: 16000 stereo samples make 8000 frames. The channel
    // count must not be zero.
    long frames() const { return static_cast<long>(samples.size()) / channels; }
};

inline void writeSoundFile(const std::filesystem::path& path, const SoundFile& sound) {
    SF_INFO info{};
    info.samplerate = sound.sampleRate;
    info.channels = sound.channels;
    info.format = sound.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // No handle exists after a failed open, so the reason is asked for with a null one.
    if (!file)
        throw std::runtime_error("cannot write " + path.string() + ": " + sf_strerror(nullptr));
    // Counts frames, not samples; passing samples.size() for stereo would read past the vector.
    sf_writef_float(file, sound.samples.data(), sound.frames());
    sf_close(file);
}

inline SoundFile readSoundFile(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        throw std::runtime_error("cannot read " + path.string() + ": " + sf_strerror(nullptr));
    SoundFile sound;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    sound.format = info.format;
    // Sized before the read, since libsndfile fills the buffer it is given: frames times channels.
    sound.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, sound.samples.data(), info.frames);
    sf_close(file);
    return sound;
}

// A ramp that never passes through zero, so padding is told apart from recorded samples.
inline std::vector<float> ramp(std::size_t count) {
    std::vector<float> out(count);
    // Rises from 0.25 to 0.745 and starts again after 100 samples.
    for (std::size_t i = 0; i < count; ++i)
        out[i] = 0.25f + 0.5f * static_cast<float>(i % 100) / 100.0f;
    return out;
}

}  // namespace dictova::test
