#include "clients/local_streaming/LocalStreamingResampler.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>

namespace dictova {
namespace {

// Audio rates, from telephone quality to studio quality; anything else is a broken format.
bool usableRate(double rate) {
    return std::isfinite(rate) && rate >= 1000 && rate <= 768000;
}

}  // namespace

void LocalStreamingResampler::Free::operator()(soxr* resampler) const {
    soxr_delete(resampler);
}

LocalStreamingResampler::LocalStreamingResampler(const AudioFormat& input) : input_(input) {
    if (!usableRate(input.sampleRate) || input.channelCount == 0) {
        throw std::invalid_argument("Unusable audio format for local streaming");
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

LocalStreamingResampler::~LocalStreamingResampler() = default;

std::vector<float> LocalStreamingResampler::convert(const AudioBuffer& buffer) {
    const std::size_t frames = buffer.frameCount();
    if (frames == 0 || buffer.channels.size() != input_.channelCount) {
        return {};
    }
    for (const auto& channel : buffer.channels) {
        if (channel.size() != frames) {
            return {};
        }
    }
    std::vector<float> mono(frames);
    const float scale = 1.0f / static_cast<float>(buffer.channels.size());
    for (const auto& channel : buffer.channels) {
        for (std::size_t i = 0; i < frames; ++i) {
            mono[i] += channel[i] * scale;
        }
    }
    if (!resampler_) {
        return mono;
    }
    return process(mono.data(), frames);
}

std::vector<float> LocalStreamingResampler::flush() {
    if (!resampler_) {
        return {};
    }
    return process(nullptr, 0);
}

std::vector<float> LocalStreamingResampler::process(const float* input, std::size_t frames) {
    std::vector<float> out(
        static_cast<std::size_t>(outputRate / input_.sampleRate * static_cast<double>(frames)) +
        64);
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // A null input asks the resampler to hand out everything it holds; it may take several
    // calls when the room runs out, and so may a buffer whose output did not fit.
    while (true) {
        if (produced == out.size()) {
            out.resize(out.size() + 256);
        }
        std::size_t used = 0;
        std::size_t made = 0;
        const soxr_error_t error =
            soxr_process(resampler_.get(), input ? input + consumed : nullptr, frames - consumed,
                         &used, out.data() + produced, out.size() - produced, &made);
        if (error) {
            return {};
        }
        consumed += used;
        produced += made;
        const bool roomLeft = produced < out.size();
        if ((used == 0 && made == 0) || (consumed >= frames && roomLeft)) {
            break;
        }
    }
    out.resize(produced);
    return out;
}

}  // namespace dictova
