#pragma once

#include <optional>
#include <string>

#include "clients/resampling/MonoResampler.h"
#include "core/audio/AudioBuffer.h"

namespace dictova {

// Turns the recorder's float buffers of one input format into 16-bit little-endian mono PCM at
// a service's rate. Channels are averaged; libsoxr resamples in streaming mode, so consecutive
// buffers convert as one continuous signal.
class PcmConverter {
  public:
    // Throws std::invalid_argument for a format no resampler can take.
    PcmConverter(const AudioFormat& input, double outputRate);
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    const AudioFormat& input() const { return input_; }
    double outputRate() const { return outputRate_; }

    // The buffer's samples as 16-bit PCM bytes; may be empty while the resampler fills up.
    // Throws std::runtime_error when the buffer does not match the input format or the
    // resampler fails.
    std::string convert(const AudioBuffer& buffer);

  private:
    AudioFormat input_;
    double outputRate_;
    // None when the rates match: then only the channels are mixed.
    std::optional<MonoResampler> resampler_;
};

}  // namespace dictova
