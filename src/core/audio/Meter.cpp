#include "core/audio/Meter.h"

#include <algorithm>
#include <cmath>

namespace dictova {

double Meter::level(float linear) {
    // Computed in single precision like the samples themselves.
    const float floored = std::max(linear, 1e-7f);
    const float value = (20.0f * std::log10(floored) + 60.0f) / 55.0f;
    if (!(value > 0.0f)) {
        return 0.0;
    }
    return value >= 1.0f ? 1.0 : static_cast<double>(value);
}

Meter Meter::fromSamples(std::span<const float> samples) {
    if (samples.empty()) {
        return {};
    }
    double sumOfSquares = 0;
    float maximum = samples.front();
    for (float sample : samples) {
        sumOfSquares += static_cast<double>(sample) * sample;
        maximum = std::max(maximum, sample);
    }
    // A signed maximum taken as an absolute value: a buffer of -0.5 everywhere peaks at 0.5.
    const auto rms =
        static_cast<float>(std::sqrt(sumOfSquares / static_cast<double>(samples.size())));
    return {level(rms), level(std::fabs(maximum))};
}

}  // namespace dictova
