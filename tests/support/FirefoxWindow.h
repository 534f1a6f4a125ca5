// firefox-esr on a test display with a fresh profile of its own, opened on one page. The
// profile turns off everything that would reach the network by itself (updates, telemetry,
// safe browsing, captive-portal checks) and makes a lone Alt open the menu bar, as it does for
// most people, so a test sees whether something sent the browser a lone Alt.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class FirefoxWindow {
  public:
    FirefoxWindow(const std::string& display, const std::string& url);
    ~FirefoxWindow();
    FirefoxWindow(const FirefoxWindow&) = delete;
    FirefoxWindow& operator=(const FirefoxWindow&) = delete;

    bool running() { return process_ && process_->running(); }
    // Gives the browser window the keyboard focus (xdotool): without a window manager nothing
    // else does. False while no window of the browser is shown.
    bool focus();
    // Firefox's own output, for failure messages.
    std::string output() const;

  private:
    std::string display_;
    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace dictova::testing
