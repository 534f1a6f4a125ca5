/*
 * Tracks elapsed time and derives the value from it on demand, between a stored start and the
 * target.
 */
#include "ui/common/EaseOut.h"

#include <algorithm>

#include "ui/common/TimingCurve.h"

namespace dictova {

double EaseOut::curve(double progress) {
    return cubicBezierTiming(progress, 0.0, 0.0, 0.58, 1.0);
}

void EaseOut::setTarget(double target, bool animated) {
    // Read before target_ and elapsed_ change, since value() depends on both.
    from_ = animated ? value() : target;
    target_ = target;
    elapsed_ = animated && duration_ > 0 ? 0 : duration_;
}

void EaseOut::step(double seconds) {
    elapsed_ = std::min(duration_, elapsed_ + seconds);
}

double EaseOut::value() const {
    // Also covers a duration of 0, which would otherwise divide by zero below.
    if (isSettled())
        return target_;
    return from_ + (target_ - from_) * curve(elapsed_ / duration_);
}

}  // namespace dictova
