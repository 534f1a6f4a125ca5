/*
 * Averages float channels into one and changes the sample rate through libsoxr, either over a
 * whole signal in one call or piece by piece. The streaming calls all end in run(), which loops
 * over soxr_process and varies only in how far its output may grow. mixToMono indexes each channel
 * up to the buffer's frame count unchecked, so it relies on what channelMismatch tests.
 */
#include "clients/resampling/MonoResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dictova {

bool MonoResampler::usableRate(double rate) {
    // Both bounds are included: 1000 and 768000 pass, 999.9 does not.
    return std::isfinite(rate) && rate >= 1000 && rate <= 768000;
}

const char* MonoResampler::channelMismatch(const AudioBuffer& buffer, std::size_t channelCount) {
    if (buffer.channels.size() != channelCount) {
        return "The buffer's channels do not match its format";
    }
    const std::size_t frames = buffer.frameCount();
    for (const auto& channel : buffer.channels) {
        if (channel.size() != frames) {
            return "The buffer's channels differ in length";
        }
    }
    return nullptr;
}

std::vector<float> MonoResampler::mixToMono(const AudioBuffer& buffer) {
    const std::size_t frames = buffer.frameCount();
    std::vector<float> mono(frames);
    // Scaling before adding keeps the mix within the range of its inputs: stereo samples 0.5 and
    // 1.0 give 0.25 + 0.5 = 0.75.
    const float scale = 1.0f / static_cast<float>(buffer.channels.size());
    for (const auto& channel : buffer.channels) {
        for (std::size_t i = 0; i < frames; ++i) {
            mono[i] += channel[i] * scale;
        }
    }
    return mono;
}

std::uint32_t MonoResampler::outputRoom(double inputRate, std::size_t frames, double outputRate) {
    const double scaled = outputRate / inputRate * static_cast<double>(frames);
    // The cap leaves space for the 64 added below, so the sum cannot wrap past 32 bits. 160 frames
    // from 16000 to 48000 Hz scale to 480 and give 544.
    constexpr double most = std::numeric_limits<std::uint32_t>::max() - 64.0;
    // Written as a negation so that NaN lands here too; converting NaN to an integer would be
    // undefined. Zero frames, as in flush(), also get 64.
    if (!(scaled > 0)) {
        return 64;
    }
    return static_cast<std::uint32_t>(std::min(scaled, most)) + 64;
}

std::vector<float> MonoResampler::resampleWhole(std::span<const float> input, double inputRate,
                                                double outputRate) {
    // Sized for the whole signal, which may be longer than one piece's room can count.
    std::vector<float> out(static_cast<std::size_t>(std::ceil(outputRate / inputRate *
                                                              static_cast<double>(input.size()))) +
                           64);
    std::size_t produced = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // A soxr_error_t is a message string, null on success, so a non-null value can go straight
    // into the Failure.
    if (const soxr_error_t error =
            soxr_oneshot(inputRate, outputRate, 1, input.data(), input.size(), nullptr, out.data(),
                         out.size(), &produced, &io, &quality, nullptr)) {
        throw Failure(error);
    }
    // The vector started out zero-filled; without the cut, the spare room would follow the signal
    // as silence.
    out.resize(produced);
    return out;
}

void MonoResampler::Free::operator()(soxr* resampler) const {
    soxr_delete(resampler);
}

MonoResampler::MonoResampler(double inputRate, double outputRate)
    : inputRate_(inputRate), outputRate_(outputRate) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    // One channel, so frames and samples are the same count throughout run().
    resampler_.reset(soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr));
    if (error || !resampler_) {
        throw std::invalid_argument("No resampler for this audio format");
    }
}

MonoResampler::~MonoResampler() = default;
MonoResampler::MonoResampler(MonoResampler&&) noexcept = default;
MonoResampler& MonoResampler::operator=(MonoResampler&&) noexcept = default;

std::vector<float> MonoResampler::process(std::span<const float> input) {
    if (input.empty()) {
        return {};
    }
    return run(input.data(), input.size(), false);
}

std::vector<float> MonoResampler::processWithinRoom(std::span<const float> input) {
    if (input.empty()) {
        return {};
    }
    return run(input.data(), input.size(), true);
}

std::vector<float> MonoResampler::flush() {
    // With no frames the room starts at 64 and grows by 256 until libsoxr leaves part of it
    // unused.
    return run(nullptr, 0, false);
}

std::vector<float> MonoResampler::run(const float* input, std::size_t frames, bool withinRoom) {
    std::vector<float> out(outputRoom(inputRate_, frames, outputRate_));
    // Within the room, it grows only as far as the input needs to go in.
    const std::size_t growth = withinRoom ? 64 : 256;
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // A null input asks the resampler to hand out everything it holds; it may take several
    // calls when the room runs out, and so may a piece whose output did not fit.
    while (true) {
        // Growing here, before the call, means libsoxr is given at least one free frame each time
        // round.
        if (produced == out.size()) {
            out.resize(out.size() + growth);
        }
        std::size_t used = 0;
        std::size_t made = 0;
        // The offset is added only to a real pointer: null must stay null, since that is what
        // marks the end of the signal.
        const soxr_error_t error =
            soxr_process(resampler_.get(), input ? input + consumed : nullptr, frames - consumed,
                         &used, out.data() + produced, out.size() - produced, &made);
        if (error) {
            throw Failure(error);
        }
        consumed += used;
        produced += made;
        const bool inputTaken = consumed >= frames;
        // A call that neither takes nor makes anything ends the loop, or it could spin forever.
        // Otherwise all input must be in, and process() and flush() also need unused room as proof
        // that nothing more was ready. If 160 frames fill a room of 544 exactly, process() grows
        // to 800 and asks again, while processWithinRoom() returns the 544.
        if ((used == 0 && made == 0) || (inputTaken && (withinRoom || produced < out.size()))) {
            break;
        }
    }
    out.resize(produced);
    return out;
}

}  // namespace dictova
