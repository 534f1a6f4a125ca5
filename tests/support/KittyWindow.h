// kitty on a test display: a terminal that draws with OpenGL (Mesa's software renderer on
// Xvfb) and pastes without first asking which types the clipboard offers.
#pragma once

#include <string>

#include "support/TerminalWindow.h"

namespace dictova::testing {

class KittyWindow : public TerminalWindow {
  public:
    // Its own home and settings (kitty's defaults: --config NONE); no session bus.
    explicit KittyWindow(const std::string& display);
};

}  // namespace dictova::testing
