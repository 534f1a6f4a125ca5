// parcellite on a test display, a clipboard manager of light desktops: it reads every new
// clipboard at once to keep it in its history. Without its tray icon; its settings are its own.
#pragma once

#include <memory>
#include <string>

#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class ParcelliteClipboardManager {
  public:
    explicit ParcelliteClipboardManager(const std::string& display);
    ParcelliteClipboardManager(const ParcelliteClipboardManager&) = delete;
    ParcelliteClipboardManager& operator=(const ParcelliteClipboardManager&) = delete;

    // True once it has read a clipboard set to probe it; call before the test's own clipboard.
    bool waitUntilWatching(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  private:
    std::string display_;
    TemporaryFolder home_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace dictova::testing
