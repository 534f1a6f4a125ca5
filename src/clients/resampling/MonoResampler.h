#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "core/audio/AudioBuffer.h"

struct soxr;

namespace dictova {

// One continuous mono float signal resampled by libsoxr (high quality) in streaming mode: the
// resampler keeps its state between calls, so consecutive pieces convert as one signal, and
// its last few milliseconds stay inside it until flush().
class MonoResampler {
  public:
    // A failure of libsoxr while converting; what() is libsoxr's message.
    class Failure : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    // Audio rates, from telephone quality to studio quality. Anything else is a broken format,
    // and converting from an absurdly low rate would ask for an absurdly large output buffer.
    static bool usableRate(double rate);

    // Why `buffer` cannot be mixed as `channelCount` channels ("The buffer's channels do not
    // match its format" or "The buffer's channels differ in length"); null when it can.
    static const char* channelMismatch(const AudioBuffer& buffer, std::size_t channelCount);
    // The channels of a well-formed buffer averaged into one.
    static std::vector<float> mixToMono(const AudioBuffer& buffer);

    // The output room for `frames` input frames: the rate-scaled length plus 64.
    static std::uint32_t outputRoom(double inputRate, std::size_t frames, double outputRate);

    // A whole signal at once, its end included (libsoxr's one-shot conversion, high quality).
    // Throws Failure.
    static std::vector<float> resampleWhole(std::span<const float> input, double inputRate,
                                            double outputRate);

    // Throws std::invalid_argument when libsoxr cannot convert between the two rates.
    MonoResampler(double inputRate, double outputRate);
    ~MonoResampler();
    MonoResampler(MonoResampler&&) noexcept;
    MonoResampler& operator=(MonoResampler&&) noexcept;

    // The output for the next piece of the signal: everything the resampler has ready. Empty
    // input gives nothing (libsoxr would read it as the end of the signal and forget its
    // state). Throws Failure.
    std::vector<float> process(std::span<const float> input);
    // The same, but no more than the piece's output room (see outputRoom) unless the input
    // would not go in otherwise: libsoxr hands out its output in bursts, and what does not fit
    // stays inside for the next piece. For consumers with a fixed buffer per piece.
    std::vector<float> processWithinRoom(std::span<const float> input);
    // What the resampler still holds once the signal has ended. Throws Failure.
    std::vector<float> flush();

  private:
    struct Free {
        void operator()(soxr* resampler) const;
    };
    std::vector<float> run(const float* input, std::size_t frames, bool withinRoom);

    double inputRate_;
    double outputRate_;
    std::unique_ptr<soxr, Free> resampler_;
};

}  // namespace dictova
