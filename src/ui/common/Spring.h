// A damped spring that moves a value towards its target, stepped by a timer; response and
// damping fraction as the motion designer gives them.
#pragma once

namespace dictova {

class Spring {
  public:
    Spring(double response, double dampingFraction)
        : response_(response), damping_(dampingFraction) {}

    void setTarget(double target, bool animated) {
        target_ = target;
        if (!animated) {
            value_ = target;
            velocity_ = 0;
        }
    }
    // The next change moves with this spring; the value and its speed carry over.
    void setParameters(double response, double dampingFraction) {
        response_ = response;
        damping_ = dampingFraction;
    }
    void step(double seconds);
    double value() const { return value_; }
    double target() const { return target_; }
    bool isSettled() const;

  private:
    double response_;
    double damping_;
    double value_ = 0;
    double target_ = 0;
    double velocity_ = 0;
};

}  // namespace dictova
