#include "ui/common/TimingCurve.h"

namespace dictova {

namespace {

// One coordinate of the Bézier from 0 to 1 with control values c1 and c2.
double bezier(double s, double c1, double c2) {
    const double inverse = 1.0 - s;
    return 3.0 * inverse * inverse * s * c1 + 3.0 * inverse * s * s * c2 + s * s * s;
}

}  // namespace

double cubicBezierTiming(double progress, double x1, double y1, double x2, double y2) {
    // The ends exactly, so that a curve at rest is at rest.
    if (!(progress > 0.0))
        return 0.0;
    if (progress >= 1.0)
        return 1.0;
    const double t = progress;
    // x(s) rises monotonically on [0, 1]: bisection finds the parameter for time t to well
    // below a pixel's worth in 40 steps.
    double low = 0.0;
    double high = 1.0;
    for (int step = 0; step < 40; ++step) {
        const double middle = (low + high) / 2.0;
        (bezier(middle, x1, x2) < t ? low : high) = middle;
    }
    return bezier((low + high) / 2.0, y1, y2);
}

}  // namespace dictova
