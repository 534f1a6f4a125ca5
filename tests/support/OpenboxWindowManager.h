// openbox with its stock configuration on a test display, the window manager of many light
// desktops. Besides placing and focusing new windows, it holds key grabs of its own (Alt+Escape
// among them) before any program of the session asks for the same keys.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class OpenboxWindowManager {
  public:
    explicit OpenboxWindowManager(const std::string& display);
    ~OpenboxWindowManager();
    OpenboxWindowManager(const OpenboxWindowManager&) = delete;
    OpenboxWindowManager& operator=(const OpenboxWindowManager&) = delete;

    // True once it manages the screen (it has announced itself on the root window), has dealt
    // with every keyboard change announced before the call, and holds Alt+Escape.
    bool waitUntilManaging(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // openbox's own output, for failure messages.
    std::string output() const;

  private:
    std::string display_;
    TemporaryFolder home_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace dictova::testing
