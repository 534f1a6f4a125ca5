// Whether the program's animations run: every spring, fade, reveal and count-up asks here
// before it moves, and takes its reduced form (the end state at once) when motion is reduced.
// The desktop's setting decides (DesktopMotionSetting); views that animate continuously also
// hear of changes.
#pragma once

#include <QObject>

#include <functional>

namespace dictova {

class ReduceMotion {
  public:
    static bool isOn();
    // Tells every observer when the value changes.
    static void set(bool reduce);
    // `changed` runs with the new value on each change while `context` lives.
    static void observe(QObject* context, std::function<void(bool)> changed);
};

}  // namespace dictova
