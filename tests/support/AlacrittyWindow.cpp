/*
 * Writes an empty configuration file into its folder, then starts alacritty with it on the given
 * display.
 */
#include "support/AlacrittyWindow.h"

namespace dictova::testing {

AlacrittyWindow::AlacrittyWindow(const std::string& display) {
    const auto config = folder_ / "alacritty.yml";
    writeFile(config, "");
    startWithoutBus(display, {"alacritty", "--config-file", config.string(), "-e"});
}

}  // namespace dictova::testing
