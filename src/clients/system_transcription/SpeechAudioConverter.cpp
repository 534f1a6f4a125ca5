#include "clients/system_transcription/SpeechAudioConverter.h"

#include <soxr.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "clients/system_transcription/SystemASRError.h"

namespace dictova {
namespace {

// Audio rates, from telephone quality to studio quality. Anything else is a broken format, and
// converting from an absurdly low rate would ask for an absurdly large output buffer.
bool usableRate(double rate) {
    return std::isfinite(rate) && rate >= 1000 && rate <= 768000;
}

}  // namespace

void SpeechAudioConverter::Free::operator()(soxr* resampler) const {
    soxr_delete(resampler);
}

SpeechAudioConverter::SpeechAudioConverter(const AudioFormat& input, const AudioFormat& output)
    : input_(input), output_(output) {
    if (!usableRate(input.sampleRate) || !usableRate(output.sampleRate) ||
        input.channelCount == 0 || output.channelCount != 1) {
        throw SystemASRError(SystemASRError::Code::audioConversionFailed);
    }
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    resampler_.reset(
        soxr_create(input.sampleRate, output.sampleRate, 1, &error, &io, &quality, nullptr));
    if (error || !resampler_)
        throw SystemASRError(SystemASRError::Code::audioConversionFailed);
}

SpeechAudioConverter::~SpeechAudioConverter() = default;

std::uint32_t SpeechAudioConverter::outputCapacity(const AudioFormat& input, std::size_t frames,
                                                   const AudioFormat& output) {
    const double scaled = output.sampleRate / input.sampleRate * static_cast<double>(frames);
    constexpr double most = std::numeric_limits<std::uint32_t>::max() - 64.0;
    if (!(scaled > 0))
        return 64;
    return static_cast<std::uint32_t>(std::min(scaled, most)) + 64;
}

AudioBuffer SpeechAudioConverter::convert(const AudioBuffer& buffer) {
    const std::size_t frames = buffer.frameCount();
    if (buffer.channels.size() != input_.channelCount)
        throw SystemASRError(SystemASRError::Code::audioConversionFailed);
    for (const auto& channel : buffer.channels) {
        if (channel.size() != frames)
            throw SystemASRError(SystemASRError::Code::audioConversionFailed);
    }
    std::vector<float> mono(frames);
    const float scale = 1.0f / static_cast<float>(buffer.channels.size());
    for (const auto& channel : buffer.channels) {
        for (std::size_t i = 0; i < frames; ++i)
            mono[i] += channel[i] * scale;
    }
    AudioBuffer out;
    out.format = output_;
    out.channels.resize(1);
    auto& samples = out.channels.front();
    samples.resize(outputCapacity(input_, frames, output_));
    // No input at all would read as the end of the signal to the resampler, which then
    // flushes and forgets its state.
    if (frames == 0) {
        samples.clear();
        return out;
    }
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // The room above is enough for what one buffer gives; should the resampler hold input back
    // for want of room, it gets more rather than losing audio.
    do {
        if (produced == samples.size())
            samples.resize(samples.size() + 64);
        std::size_t used = 0;
        std::size_t made = 0;
        const soxr_error_t error =
            soxr_process(resampler_.get(), mono.data() + consumed, frames - consumed, &used,
                         samples.data() + produced, samples.size() - produced, &made);
        if (error)
            throw std::runtime_error(std::string("Audio conversion failed: ") + error);
        consumed += used;
        produced += made;
        if (used == 0 && made == 0)
            break;
    } while (consumed < frames);
    samples.resize(produced);
    return out;
}

}  // namespace dictova
