/*
 * Turns each recorder buffer into 16 kHz mono by mixing its channels and then, only when the input
 * rate differs, passing the mix through one resampler kept across calls.
 */
#include "clients/local_streaming/LocalStreamingResampler.h"

#include <stdexcept>

namespace dictova {

LocalStreamingResampler::LocalStreamingResampler(const AudioFormat& input) : input_(input) {
    if (!MonoResampler::usableRate(input.sampleRate) || input.channelCount == 0) {
        throw std::invalid_argument("Unusable audio format for local streaming");
    }
    if (input.sampleRate == outputRate) {
        // With resampler_ left empty, convert() returns the mix as it is and flush() has nothing
        // to hand out.
        return;
    }
    resampler_.emplace(input.sampleRate, outputRate);
}

std::vector<float> LocalStreamingResampler::convert(const AudioBuffer& buffer) {
    if (buffer.frameCount() == 0 || MonoResampler::channelMismatch(buffer, input_.channelCount)) {
        return {};
    }
    auto mono = MonoResampler::mixToMono(buffer);
    if (!resampler_) {
        return mono;
    }
    try {
        return resampler_->process(mono);
    } catch (const MonoResampler::Failure&) {
        // This buffer's audio is dropped, and the run goes on with the next one.
        return {};
    }
}

std::vector<float> LocalStreamingResampler::flush() {
    if (!resampler_) {
        return {};
    }
    try {
        return resampler_->flush();
    } catch (const MonoResampler::Failure&) {
        return {};
    }
}

}  // namespace dictova
