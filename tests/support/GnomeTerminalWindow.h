// gnome-terminal on a test display, started the way a desktop starts it: the `gnome-terminal`
// command asks the session bus for the terminal server, which the bus activates. Instead of a
// shell, the tab runs a reader that keeps every byte the terminal hands it (raw mode, no
// echo) in a file, so a test sees exactly what a paste or a key delivered, "^[" included.
#pragma once

#include <chrono>
#include <string>

#include "support/SessionBus.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class GnomeTerminalWindow {
  public:
    // Nothing of the user's is used: the server gets a home, settings and runtime folder of
    // its own on `bus`.
    GnomeTerminalWindow(const std::string& display, SessionBus& bus);
    ~GnomeTerminalWindow();
    GnomeTerminalWindow(const GnomeTerminalWindow&) = delete;
    GnomeTerminalWindow& operator=(const GnomeTerminalWindow&) = delete;

    // The window is open and its reader runs; else why not, in `problem()`.
    bool waitUntilReady(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    const std::string& problem() const { return problem_; }
    // Every byte the terminal has handed its reader so far.
    std::string received() const;
    bool waitForReceived(const std::string& expected, std::chrono::milliseconds timeout);

  private:
    std::string display_;
    SessionBus& bus_;
    TemporaryFolder folder_;
    std::string problem_;
};

}  // namespace dictova::testing
