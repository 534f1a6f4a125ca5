/*
 * Computes the blinking width as a pure function of elapsed time, holding the start value before
 * the first leg and the end value after the last.
 */
#include "ui/common/HighlightTimeline.h"

#include <algorithm>
#include <cmath>

#include "ui/common/TimingCurve.h"

namespace dictova {

double HighlightTimeline::easeInOut(double t) {
    return cubicBezierTiming(t, 0.42, 0.0, 0.58, 1.0);
}

double HighlightTimeline::valueAt(double seconds) const {
    if (!(seconds > 0.0)) {
        return from_;
    }
    if (seconds >= totalSeconds) {
        return to_;
    }
    const int leg = std::min(static_cast<int>(seconds / legSeconds), legCount - 1);
    const double progress = easeInOut((seconds - leg * legSeconds) / legSeconds);
    // Even legs run forward, odd legs back: auto-reverse.
    const double towardsTarget = (leg % 2 == 0) ? progress : 1.0 - progress;
    // From 0 to 3, the width is 3 at 0.5 s and back to 0 at 1.0 s.
    return from_ + (to_ - from_) * towardsTarget;
}

}  // namespace dictova
