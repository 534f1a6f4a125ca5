/*
 * Computes the height of each waveform bar from level and time alone, so the caller needs no
 * animation state between redraws.
 */
#include "ui/overlay/WaveformBars.h"

#include <algorithm>
#include <cmath>

namespace dictova {

std::array<double, WaveformMetrics::barCount> barHeights(double audioLevel, bool reduceMotion,
                                                         double t) {
    using namespace WaveformMetrics;
    std::array<double, barCount> heights{};
    for (int i = 0; i < barCount; ++i) {
        if (reduceMotion) {
            heights[i] = minBarHeight;
            continue;
        }
        // Brings the sine from -1..1 to 0..1; the phases keep the bars out of step.
        const double w = (std::sin(5 * t + initialPhases[i]) + 1) / 2;
        if (audioLevel < 0.01) {
            heights[i] = minBarHeight + w * maxBarHeight * 0.15;
        } else {
            // At level 1 a bar swings between 7.5 (w = 0) and 18 (w = 1).
            const double height =
                minBarHeight + (0.3 + 0.7 * w) * audioLevel * (maxBarHeight - minBarHeight);
            // fmax also turns a level that is not a number into the minimum.
            heights[i] = std::fmax(height, minBarHeight);
        }
    }
    return heights;
}

}  // namespace dictova
