// alacritty on a test display: a terminal that draws with OpenGL (Mesa's software renderer on
// Xvfb) and reads the clipboard on X connections apart from its window's, as programs built on
// the common Rust clipboard libraries do.
#pragma once

#include <string>

#include "support/TerminalWindow.h"

namespace dictova::testing {

class AlacrittyWindow : public TerminalWindow {
  public:
    // Its own home and an empty configuration; no session bus.
    explicit AlacrittyWindow(const std::string& display);
};

}  // namespace dictova::testing
