// A system tray on a test display (trayer, an XEmbed tray host), so a program's tray icon has
// somewhere to dock. It is stopped when the object goes away.
#pragma once

#include <memory>
#include <string>

#include "support/ChildProcess.h"

namespace dictova::testing {

class TrayHost {
  public:
    explicit TrayHost(const std::string& display);

    bool started() const { return process_ && process_->started(); }
    bool running() { return process_ && process_->running(); }

  private:
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace dictova::testing
