/*
 * Runs kitty with its built-in defaults and without a session bus.
 */
#include "support/KittyWindow.h"

namespace dictova::testing {

KittyWindow::KittyWindow(const std::string& display) {
    startWithoutBus(display, {"kitty", "--config", "NONE"});
}

}  // namespace dictova::testing
