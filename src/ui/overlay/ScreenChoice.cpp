/*
 * Walks the screens in the order given and returns the index of the first that contains the point.
 */
#include "ui/overlay/ScreenChoice.h"

namespace dictova {

std::optional<std::size_t> screenUnderPointer(const std::vector<ScreenArea>& screens, int px,
                                              int py) {
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (screens[i].contains(px, py))
            return i;
    }
    return std::nullopt;
}

}  // namespace dictova
