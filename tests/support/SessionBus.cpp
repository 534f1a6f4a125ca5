#include "support/SessionBus.h"

#include <stdlib.h>

namespace dictova::testing {

SessionBus::SessionBus() {
    start();
}

void SessionBus::start() {
    const auto config = folder_ / "session.conf";
    writeFile(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:path=" + (folder_ / "bus").string() + "</listen>\n"
              "  <auth>EXTERNAL</auth>\n"
              "  <policy context=\"default\">\n"
              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n"
              "    <allow own=\"*\"/>\n"
              "  </policy>\n"
              "</busconfig>\n");
    ChildProcess::Options options;
    options.arguments = {"dbus-daemon", "--nofork", "--config-file=" + config.string(),
                         "--print-address=11"};
    options.readyDescriptor = 11;
    daemon_ = std::make_unique<ChildProcess>(std::move(options));
    if (daemon_->waitForReadyLine()) {
        // Without the daemon's guid, as a desktop's bus address is: a client that knows the
        // guid refuses a bus started again at the same place.
        address_ = daemon_->readyLine();
        address_ = address_.substr(0, address_.find(",guid="));
    }
}

void SessionBus::stop() {
    daemon_.reset();
}

bool SessionBus::restart() {
    const std::string previous = address_;
    daemon_.reset();
    address_.clear();
    start();
    return !address_.empty() && address_ == previous;
}

SessionBus::~SessionBus() {
    if (exported_) {
        if (previousAddress_) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_->c_str(), 1);
        } else {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }
    daemon_.reset();
}

std::map<std::string, std::optional<std::string>> SessionBus::environment() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", address_}};
}

void SessionBus::exportAddress() {
    if (!exported_) {
        if (const char* previous = ::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            previousAddress_ = previous;
        }
        exported_ = true;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

}  // namespace dictova::testing
