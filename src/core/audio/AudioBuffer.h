// The program's one audio type. The recorder hands out buffers of planar float frames in the
// source's own rate and channel count; local streaming, the system recogniser and the realtime
// cloud client convert from there. `AudioFormat` also describes what a consumer wants
// (16 kHz mono 16-bit for the recogniser), so the sample type and interleaving are part of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dictova {

enum class AudioSampleType { float32, int16 };

struct AudioFormat {
    double sampleRate = 16000;
    std::uint32_t channelCount = 1;
    AudioSampleType sampleType = AudioSampleType::float32;
    bool interleaved = false;

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

struct AudioBuffer {
    // Always float32, planar: `channels[c][i]` is frame i of channel c, every channel the same
    // length. `format.sampleType` and `format.interleaved` say what the source delivered.
    AudioFormat format;
    std::vector<std::vector<float>> channels;

    std::size_t frameCount() const { return channels.empty() ? 0 : channels.front().size(); }
    bool empty() const { return frameCount() == 0; }
};

}  // namespace dictova
