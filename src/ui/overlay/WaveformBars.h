// Five small bars that move with the microphone level.
#pragma once

#include <array>

namespace dictova {

namespace WaveformMetrics {
inline constexpr int barCount = 5;
inline constexpr double barWidth = 3;
inline constexpr double barSpacing = 2;
inline constexpr double minBarHeight = 3;
inline constexpr double maxBarHeight = 18;
inline constexpr double barCornerRadius = 1.5;
inline constexpr std::array<double, barCount> initialPhases{0, 0.5, 1.0, 1.5, 2.0};
// The bars redraw at most this often.
inline constexpr int framesPerSecond = 30;
}  // namespace WaveformMetrics

// The bars' heights at time t (seconds since 1 January 2001). Under reduced motion they stand at
// the minimum whatever the level; below 0.01 they ripple quietly.
std::array<double, WaveformMetrics::barCount> barHeights(double audioLevel, bool reduceMotion,
                                                         double secondsSinceReferenceDate);

}  // namespace dictova
