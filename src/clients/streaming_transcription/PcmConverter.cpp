/*
 * Mixes each recorder buffer to mono, resamples it when the rates differ and packs the result as
 * 16-bit bytes, with resampler state carried from one convert() call to the next, so buffers must
 * arrive in order.
 */
#include "clients/streaming_transcription/PcmConverter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace dictova {
namespace {

std::string toPcm16(const std::vector<float>& samples) {
    std::string bytes(samples.size() * 2, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Clamping keeps loud samples from overflowing the 16-bit cast. Scaling by 32767 maps 1.0
        // to 32767, stored as FF 7F, and -1.0 to -32767, stored as 01 80.
        const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
        const auto value = static_cast<std::int16_t>(std::lround(clamped * 32767.0f));
        const auto bits = static_cast<std::uint16_t>(value);
        bytes[2 * i] = static_cast<char>(bits & 0xff);
        bytes[2 * i + 1] = static_cast<char>(bits >> 8);
    }
    return bytes;
}

}  // namespace

PcmConverter::PcmConverter(const AudioFormat& input, double outputRate)
    : input_(input), outputRate_(outputRate) {
    if (!MonoResampler::usableRate(input.sampleRate) || !MonoResampler::usableRate(outputRate) ||
        input.channelCount == 0) {
        throw std::invalid_argument("Unusable audio format");
    }
    if (input.sampleRate == outputRate) {
        return;
    }
    resampler_.emplace(input.sampleRate, outputRate);
}

std::string PcmConverter::convert(const AudioBuffer& buffer) {
    if (const char* mismatch = MonoResampler::channelMismatch(buffer, input_.channelCount)) {
        throw std::runtime_error(mismatch);
    }
    const auto mono = MonoResampler::mixToMono(buffer);
    if (!resampler_) {
        return toPcm16(mono);
    }
    try {
        return toPcm16(resampler_->process(mono));
    } catch (const MonoResampler::Failure& failure) {
        // Rethrown so that a channel mismatch and a resampler failure reach the caller as the same
        // type.
        throw std::runtime_error(std::string("Resampling failed: ") + failure.what());
    }
}

}  // namespace dictova
