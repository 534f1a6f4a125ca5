// A value that moves to its target along an ease-out curve in a fixed time, stepped by a
// timer like Spring: fast at first, slowing to a stop without overshoot.
#pragma once

namespace dictova {

class EaseOut {
  public:
    explicit EaseOut(double duration) : duration_(duration), elapsed_(duration) {}

    // From wherever the value is now; without animation it is there at once.
    void setTarget(double target, bool animated);
    void step(double seconds);
    double value() const;
    double target() const { return target_; }
    bool isSettled() const { return elapsed_ >= duration_; }

    // The timing curve: the share of the way covered after `progress` (0 to 1) of the time,
    // the cubic Bézier (0, 0) (0.58, 1) of the common ease-out.
    static double curve(double progress);

  private:
    double duration_;
    double from_ = 0;
    double target_ = 0;
    double elapsed_ = 0;
};

}  // namespace dictova
