// The accessibility bus of a private session bus: at-spi-bus-launcher on that bus starts its own
// bus daemon, on which the registry is started on demand. Programs started with the session
// bus's environment and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 register there; in-process libatspi
// finds it through `exportAddress`.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "support/ChildProcess.h"
#include "support/SessionBus.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class AccessibilityBus {
  public:
    explicit AccessibilityBus(const SessionBus& session);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // The accessibility bus's address, or empty when it did not come up.
    const std::string& address() const { return address_; }
    // Sets AT_SPI_BUS_ADDRESS in this process until the object goes away, so libatspi never
    // looks at a display's root window for a bus.
    void exportAddress();

  private:
    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> launcher_;
    std::string address_;
    std::optional<std::string> previous_;
    bool exported_ = false;
};

}  // namespace dictova::testing
