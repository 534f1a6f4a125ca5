#pragma once

#include <optional>
#include <vector>

#include "clients/resampling/MonoResampler.h"
#include "core/audio/AudioBuffer.h"

namespace dictova {

// Turns the recorder's buffers into 16 kHz mono float samples. Channels are averaged, then
// libsoxr resamples in streaming mode: one resampler lives for the whole run, so consecutive
// buffers convert as one continuous signal and flush() hands out what it still holds.
class LocalStreamingResampler {
  public:
    static constexpr double outputRate = 16000;

    // Throws std::invalid_argument for a rate that is not a usable audio rate or no channels.
    explicit LocalStreamingResampler(const AudioFormat& input);
    LocalStreamingResampler(const LocalStreamingResampler&) = delete;
    LocalStreamingResampler& operator=(const LocalStreamingResampler&) = delete;

    // The buffer's samples at 16 kHz mono; empty when its channels do not match the input
    // format or the resampler fails.
    std::vector<float> convert(const AudioBuffer& buffer);
    // The samples the resampler still holds once the input has ended.
    std::vector<float> flush();

  private:
    AudioFormat input_;
    // None when the rate is already 16 kHz: then only the channels are mixed.
    std::optional<MonoResampler> resampler_;
};

}  // namespace dictova
