/*
 * Runs dbus-monitor on the session bus with its output going to a file, and turns that file into a
 * list of called methods. A uniquely numbered marker call goes out through dbus-send, and once it
 * shows in the file, the calls the monitor printed before it are there too. The constructor uses
 * this to learn that the monitor is listening, and methodCalls() uses it to catch up before
 * reading.
 */
#include "support/BusMonitor.h"

#include <sstream>
#include <thread>

namespace dictova::testing {

namespace {

constexpr std::string_view kMarkerPrefix = "dictova.monitor.marker";

// With "path=/x; interface=a.b; member=C", the name "interface=" gives "a.b", cut at the
// semicolon, and "member=" gives "C", which runs to the end of the line. A name that is absent
// gives an empty string.
std::string field(const std::string& line, std::string_view name) {
    const auto start = line.find(name);
    if (start == std::string::npos) {
        return {};
    }
    const auto value = start + name.size();
    const auto end = line.find(';', value);
    return line.substr(value, end == std::string::npos ? std::string::npos : end - value);
}

}  // namespace

BusMonitor::BusMonitor(const SessionBus& bus) : bus_(bus) {
    if (bus_.address().empty()) {
        return;
    }
    monitor_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        .arguments = {"dbus-monitor", "--address", bus_.address(), "type='method_call'"},
        .outputFile = (folder_ / "monitor.out").string()});
    // The monitor gives no sign of being ready; a marker it shows is that sign.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline is checked between attempts, so a slow sync() can run past it.
    while (!started_ && monitor_->running() && std::chrono::steady_clock::now() < deadline) {
        started_ = sync();
    }
}

bool BusMonitor::sync() {
    const std::string marker = std::string(kMarkerPrefix) + std::to_string(++markers_);
    runCommand({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + marker},
               bus_.environment(), std::chrono::seconds(10));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        // The closing quote keeps marker 1 from matching inside marker 12.
        if (readFile(folder_ / "monitor.out").find("\"" + marker + "\"") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::string> BusMonitor::methodCalls() {
    if (!started_) {
        return {};
    }
    sync();
    // "method call time=... sender=:1.3 -> destination=... serial=5 path=/x; interface=a.b;
    // member=C", followed by the arguments, one line each.
    std::vector<std::string> calls;
    std::istringstream output(readFile(folder_ / "monitor.out"));
    for (std::string line; std::getline(output, line);) {
        if (line.starts_with("method call ")) {
            calls.push_back(field(line, "interface=") + "." + field(line, "member="));
        } else if (line.find(kMarkerPrefix) != std::string::npos && !calls.empty()) {
            // The marker is an argument of the call listed just before it, so that last entry is
            // the monitor's own NameHasOwner call.
            calls.pop_back();
        }
    }
    return calls;
}

}  // namespace dictova::testing
