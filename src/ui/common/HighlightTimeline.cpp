#include "ui/common/HighlightTimeline.h"

#include <algorithm>
#include <cmath>

namespace dictova {

namespace {

// One coordinate of the Bézier from (0,0) to (1,1) with control points p1 and p2.
double bezier(double s, double p1, double p2) {
    const double inverse = 1.0 - s;
    return 3.0 * inverse * inverse * s * p1 + 3.0 * inverse * s * s * p2 + s * s * s;
}

}  // namespace

double HighlightTimeline::easeInOut(double t) {
    t = std::clamp(t, 0.0, 1.0);
    // x(s) is monotonic on [0, 1]: bisection finds the parameter for time t.
    double low = 0.0;
    double high = 1.0;
    for (int step = 0; step < 40; ++step) {
        const double middle = (low + high) / 2.0;
        if (bezier(middle, 0.42, 0.58) < t) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return bezier((low + high) / 2.0, 0.0, 1.0);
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
    return from_ + (to_ - from_) * towardsTarget;
}

}  // namespace dictova
