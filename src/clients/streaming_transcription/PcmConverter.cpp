#include "clients/streaming_transcription/PcmConverter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace dictova {
namespace {

bool usableRate(double rate) {
    return std::isfinite(rate) && rate >= 1000 && rate <= 768000;
}

std::string toPcm16(const std::vector<float>& samples) {
    std::string bytes(samples.size() * 2, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float clamped = std::clamp(samples[i], -1.0f, 1.0f);
        const auto value = static_cast<std::int16_t>(std::lround(clamped * 32767.0f));
        const auto bits = static_cast<std::uint16_t>(value);
        bytes[2 * i] = static_cast<char>(bits & 0xff);
        bytes[2 * i + 1] = static_cast<char>(bits >> 8);
    }
    return bytes;
}

}  // namespace

void PcmConverter::Free::operator()(soxr* resampler) const {
    soxr_delete(resampler);
}

PcmConverter::PcmConverter(const AudioFormat& input, double outputRate)
    : input_(input), outputRate_(outputRate) {
    if (!usableRate(input.sampleRate) || !usableRate(outputRate) || input.channelCount == 0) {
        throw std::invalid_argument("Unusable audio format");
    }
    if (input.sampleRate == outputRate) {
        return;
    }
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    resampler_.reset(soxr_create(input.sampleRate, outputRate, 1, &error, &io, &quality, nullptr));
    if (error || !resampler_) {
        throw std::invalid_argument("No resampler for this audio format");
    }
}

PcmConverter::~PcmConverter() = default;

std::string PcmConverter::convert(const AudioBuffer& buffer) {
    const std::size_t frames = buffer.frameCount();
    if (buffer.channels.size() != input_.channelCount) {
        throw std::runtime_error("The buffer's channels do not match its format");
    }
    for (const auto& channel : buffer.channels) {
        if (channel.size() != frames) {
            throw std::runtime_error("The buffer's channels differ in length");
        }
    }
    std::vector<float> mono(frames);
    const float scale = 1.0f / static_cast<float>(buffer.channels.size());
    for (const auto& channel : buffer.channels) {
        for (std::size_t i = 0; i < frames; ++i) {
            mono[i] += channel[i] * scale;
        }
    }
    if (!resampler_ || frames == 0) {
        return resampler_ ? std::string() : toPcm16(mono);
    }
    std::vector<float> out(
        static_cast<std::size_t>(outputRate_ / input_.sampleRate * static_cast<double>(frames)) +
        64);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // A buffer whose output does not fit in one call takes several.
    while (true) {
        if (produced == out.size()) {
            out.resize(out.size() + 256);
        }
        std::size_t used = 0;
        std::size_t made = 0;
        const soxr_error_t error =
            soxr_process(resampler_.get(), mono.data() + consumed, frames - consumed, &used,
                         out.data() + produced, out.size() - produced, &made);
        if (error) {
            throw std::runtime_error(std::string("Resampling failed: ") + error);
        }
        consumed += used;
        produced += made;
        if ((used == 0 && made == 0) || (consumed >= frames && produced < out.size())) {
            break;
        }
    }
    out.resize(produced);
    return toPcm16(out);
}

}  // namespace dictova
