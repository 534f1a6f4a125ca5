/*
 * Advances a unit-mass damped spring through time and rests it exactly on its target.
 */
#include "ui/common/Spring.h"

#include <cmath>
#include <numbers>

namespace dictova {

void Spring::step(double seconds) {
    // A response of 0.5 gives (2π / 0.5)², about 158.
    const double stiffness = std::pow(2 * std::numbers::pi / response_, 2);
    const double friction = 4 * std::numbers::pi * damping_ / response_;
    // Small fixed sub-steps keep the integration stable at any timer rate.
    constexpr double maxStep = 1.0 / 240;
    while (seconds > 0) {
        const double dt = seconds < maxStep ? seconds : maxStep;
        const double acceleration = -stiffness * (value_ - target_) - friction * velocity_;
        // Velocity goes first and the position uses the new value, which keeps the oscillation
        // from gaining energy.
        velocity_ += acceleration * dt;
        value_ += velocity_ * dt;
        seconds -= dt;
    }
    if (isSettled()) {
        value_ = target_;
        velocity_ = 0;
    }
}

bool Spring::isSettled() const {
    return std::abs(value_ - target_) < 0.01 && std::abs(velocity_) < 0.01;
}

}  // namespace dictova
