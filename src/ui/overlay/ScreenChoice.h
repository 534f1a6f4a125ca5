// Which screen the overlay sits on: the first one, in the desktop's order, holding the pointer.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace dictova {

// A screen's area in the desktop's top-left coordinates. It holds its left and top edges but
// not its right and bottom ones, so two screens side by side never both hold a point.
struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(int px, int py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// None when the pointer is outside every screen (the overlay then stays where it is).
std::optional<std::size_t> screenUnderPointer(const std::vector<ScreenArea>& screens, int px,
                                              int py);

}  // namespace dictova
