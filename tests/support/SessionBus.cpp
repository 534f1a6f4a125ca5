/*
 * Runs a dbus-daemon on a socket inside the object's temporary folder and talks to it through
 * dbus-send. Starting writes the configuration, launches the daemon and takes the address from its
 * ready line; the queries and the service setup then use that address. The socket path stays the
 * same for the object's lifetime, so a stopped bus can come back where its clients expect it.
 */
#include "support/SessionBus.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>

namespace dictova::testing {

SessionBus::SessionBus() {
    start();
}

void SessionBus::start() {
    const auto config = folder_ / "session.conf";
    // Has to exist before addService writes into it: opening a file for writing creates no
    // folders.
    std::filesystem::create_directories(folder_ / "services");
    writeFile(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:path=" + (folder_ / "bus").string() + "</listen>\n"
              "  <auth>EXTERNAL</auth>\n"
              "  <servicedir>" + (folder_ / "services").string() + "</servicedir>\n"
              "  <policy context=\"default\">\n"
              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n"
              "    <allow own=\"*\"/>\n"
              "  </policy>\n"
              "</busconfig>\n");
    ChildProcess::Options options;
    // With --nofork the daemon stays the direct child, so dropping daemon_ ends the bus itself. It
    // prints its address on descriptor 11, the one the ready line is read from.
    options.arguments = {"dbus-daemon", "--nofork", "--config-file=" + config.string(),
                         "--print-address=11"};
    options.readyDescriptor = 11;
    daemon_ = std::make_unique<ChildProcess>(std::move(options));
    if (daemon_->waitForReadyLine()) {
        // Without the daemon's guid, as a desktop's bus address is: a client that knows the
        // guid refuses a bus started again at the same place.
        address_ = daemon_->readyLine();
        // For example, "unix:path=/tmp/x/bus,guid=ab12" becomes "unix:path=/tmp/x/bus"; without a
        // guid, find gives npos and the whole string stays.
        address_ = address_.substr(0, address_.find(",guid="));
    }
}

void SessionBus::stop() {
    daemon_.reset();
}

bool SessionBus::restart() {
    const std::string previous = address_;
    daemon_.reset();
    // Cleared because start() sets the address only on success: the old one left in place would
    // make a failed start look like a match.
    address_.clear();
    start();
    return !address_.empty() && address_ == previous;
}

SessionBus::~SessionBus() {
    if (exported_) {
        // An empty optional means the variable was unset before, which is not the same as set to
        // an empty string, so it is removed again.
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

bool SessionBus::addService(const std::string& name, const std::vector<std::string>& command,
                            const std::map<std::string, std::string>& environment) {
    // The Exec line splits at spaces: the values given here (folders, a display) have none.
    std::string exec = "/usr/bin/env";
    // env sets the variables for the command: DISPLAY=:5 with /opt/tool --once gives "/usr/bin/env
    // DISPLAY=:5 /opt/tool --once".
    for (const auto& [variable, value] : environment) {
        exec += " " + variable + "=" + value;
    }
    for (const auto& word : command) {
        exec += " " + word;
    }
    writeFile(folder_ / "services" / (name + ".service"),
              "[D-BUS Service]\nName=" + name + "\nExec=" + exec + "\n");
    // Makes the running daemon read its service folder again; --print-reply waits for the answer,
    // so an error reply shows in the exit status.
    return runCommand({"dbus-send", "--bus=" + address_, "--dest=org.freedesktop.DBus",
                       "--type=method_call", "--print-reply", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.ReloadConfig"},
                      {}, std::chrono::seconds(10))
               .exitStatus == 0;
}

int SessionBus::ownerProcess(const std::string& name) const {
    const auto result =
        runCommand({"dbus-send", "--bus=" + address_, "--dest=org.freedesktop.DBus",
                    "--type=method_call", "--print-reply", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name},
                   {}, std::chrono::seconds(10));
    // The reply carries the id as "uint32 4242"; skipping the 7 characters of "uint32 " leaves the
    // digits for atoi.
    const auto at = result.output.find("uint32 ");
    if (result.exitStatus != 0 || at == std::string::npos) {
        return 0;
    }
    return std::atoi(result.output.c_str() + at + 7);
}

void SessionBus::exportAddress() {
    // Only the first call saves the earlier value; a second would save this bus's own address and
    // the destructor would restore that.
    if (!exported_) {
        if (const char* previous = ::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            previousAddress_ = previous;
        }
        exported_ = true;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

}  // namespace dictova::testing
