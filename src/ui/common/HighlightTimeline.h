// The line width of the settings highlight over time. A change of the highlight flag moves
// the width from where it is to the new value in three legs of half a second each, the
// middle one running backwards, so the outline blinks and settles at the new width.
#pragma once

namespace dictova {

class HighlightTimeline {
  public:
    static constexpr double legSeconds = 0.5;
    static constexpr int legCount = 3;
    static constexpr double totalSeconds = legSeconds * legCount;

    HighlightTimeline(double from, double to) : from_(from), to_(to) {}

    // The width `seconds` after the change; `to` from totalSeconds on.
    double valueAt(double seconds) const;
    double from() const { return from_; }
    double to() const { return to_; }

    // The ease-in-out curve (cubic Bézier with control points 0.42 and 0.58) at `t` in [0, 1].
    static double easeInOut(double t);

  private:
    double from_;
    double to_;
};

}  // namespace dictova
