// The words of the hotkey tables: instants of a scripted clock, the sided modifiers the rows
// hold, a mouse click and the release of every key.
#pragma once

#include <chrono>

#include "core/hotkey/HotKeyProcessor.h"

namespace dictova::testing {

// `seconds` after the script's start. Offset from the clock's epoch so that "time 0" is an
// ordinary instant.
inline MonotonicInstant at(double seconds) {
    return std::chrono::duration_cast<MonotonicInstant>(
        std::chrono::duration<double>(1000.0 + seconds));
}

inline const Modifier optionLeft{Modifier::Kind::option, Modifier::Side::left};
inline const Modifier optionRight{Modifier::Kind::option, Modifier::Side::right};
inline const Modifier shiftLeft{Modifier::Kind::shift, Modifier::Side::left};

// A mouse click, as a step of a row.
struct Click {};

inline KeyEvent released() {
    return KeyEvent{};
}

}  // namespace dictova::testing
