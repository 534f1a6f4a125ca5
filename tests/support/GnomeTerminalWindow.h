// gnome-terminal on a test display, started the way a desktop starts it: the `gnome-terminal`
// command asks the session bus for the terminal server, which the bus activates.
#pragma once

#include <string>

#include "support/SessionBus.h"
#include "support/TerminalWindow.h"

namespace dictova::testing {

class GnomeTerminalWindow : public TerminalWindow {
  public:
    // Nothing of the user's is used: the server gets a home, settings and runtime folder of
    // its own on `bus`.
    GnomeTerminalWindow(const std::string& display, SessionBus& bus);
    ~GnomeTerminalWindow() override;

  private:
    std::string display_;
    SessionBus& bus_;
};

}  // namespace dictova::testing
