/*
 * Runs the accessibility bus launcher on a private session bus and polls it over D-Bus until it
 * hands out an address. Without a session address, or if the launcher stops or 20 seconds pass,
 * address_ stays empty. exportAddress changes the process environment, and the destructor undoes
 * that.
 */
#include "support/AccessibilityBus.h"

#include <stdlib.h>

#include <thread>

namespace dictova::testing {

AccessibilityBus::AccessibilityBus(const SessionBus& session) {
    if (session.address().empty()) {
        return;
    }
    auto environment = session.environment();
    environment["DISPLAY"] = std::nullopt;  // no root-window property on anybody's display
    environment["XDG_RUNTIME_DIR"] = folder_.path().string();
    launcher_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        .arguments = {"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
        .environment = environment,
        .workingDirectory = {},
        .readyDescriptor = {},
        .outputFile = (folder_ / "launcher.log").string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && launcher_->running()) {
        const CommandResult reply =
            runCommand({"dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                        "/org/a11y/bus", "org.a11y.Bus.GetAddress"},
                       environment, std::chrono::seconds(5));
        // A failed call is expected while the launcher is still starting, so it only leads to
        // another try after 100 ms.
        if (reply.exitStatus == 0) {
            const auto begin = reply.output.find_first_not_of(" \t\n");
            const auto end = reply.output.find_last_not_of(" \t\n");
            if (begin != std::string::npos) {
                // Cuts surrounding whitespace: for three spaces, a 16-character address and a
                // newline, begin is 3, end is 18 and the length 16.
                address_ = reply.output.substr(begin, end - begin + 1);
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

AccessibilityBus::~AccessibilityBus() {
    if (exported_) {
        if (previous_) {
            ::setenv("AT_SPI_BUS_ADDRESS", previous_->c_str(), 1);
        } else {
            ::unsetenv("AT_SPI_BUS_ADDRESS");
        }
    }
    launcher_.reset();
}

void AccessibilityBus::exportAddress() {
    // Only the first call saves the old value; a later one would otherwise record our own address
    // as the one to restore.
    if (!exported_) {
        if (const char* previous = ::getenv("AT_SPI_BUS_ADDRESS")) {
            previous_ = previous;
        }
        exported_ = true;
    }
    ::setenv("AT_SPI_BUS_ADDRESS", address_.c_str(), 1);
}

}  // namespace dictova::testing
