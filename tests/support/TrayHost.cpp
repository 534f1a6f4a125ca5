/*
 * Launches trayer as a child process with the given display in its environment; the constructor
 * itself does not check that a tray appeared, which is left to the caller.
 */
#include "support/TrayHost.h"

namespace dictova::testing {

TrayHost::TrayHost(const std::string& display) {
    ChildProcess::Options options;
    options.arguments = {"trayer",      "--edge",        "top",     "--align", "right",
                         "--widthtype", "pixel",         "--width", "120",     "--height",
                         "24",          "--SetDockType", "false"};
    options.environment = {
        {"DISPLAY", display}, {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"NO_AT_BRIDGE", "1"}};
    process_ = std::make_unique<ChildProcess>(std::move(options));
}

}  // namespace dictova::testing
