#pragma once

#include <cstdint>

#include "clients/resampling/MonoResampler.h"
#include "core/audio/AudioBuffer.h"

namespace dictova {

// Converts buffers of one input format to the recogniser's mono format: channels are averaged,
// then libsoxr resamples. The resampler keeps its state between buffers, so consecutive
// buffers convert as one continuous signal; its last few milliseconds stay inside it.
class SpeechAudioConverter {
  public:
    // Throws SystemASRError audioConversionFailed when no converter can be made between the
    // two (a rate that is not a positive number, no channels, an output that is not mono).
    SpeechAudioConverter(const AudioFormat& input, const AudioFormat& output);
    SpeechAudioConverter(const SpeechAudioConverter&) = delete;
    SpeechAudioConverter& operator=(const SpeechAudioConverter&) = delete;

    const AudioFormat& inputFormat() const { return input_; }

    // The output buffer's room for `frames` input frames: the rate-scaled length plus 64.
    static std::uint32_t outputCapacity(const AudioFormat& input, std::size_t frames,
                                        const AudioFormat& output);

    // Throws SystemASRError audioConversionFailed for a buffer whose channels do not match its
    // format, and std::runtime_error with the resampler's message when it fails.
    AudioBuffer convert(const AudioBuffer& buffer);

  private:
    AudioFormat input_;
    AudioFormat output_;
    MonoResampler resampler_;
};

}  // namespace dictova
