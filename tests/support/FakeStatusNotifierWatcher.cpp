/*
 * Runs a Python tray watcher as a child process and follows it through a log file. The constructor
 * creates the log empty, starts the script and waits for its ready line, unless the bus has no
 * address; items() rereads the file at each call, and waitForItems() polls items() every 50
 * milliseconds.
 */
#include "support/FakeStatusNotifierWatcher.h"

#include <sstream>

#include "support/Polling.h"

namespace dictova::testing {

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const SessionBus& bus) {
    writeFile(folder_ / "items.log", "");
    service_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        // The system's interpreter: python3-dbus and python3-gi are Debian packages, which a
        // python3 of one's own on PATH does not see.
        .arguments = {"/usr/bin/python3",
                      std::string(DICTOVA_TEST_SUPPORT_DIR) + "/fake_status_notifier_watcher.py",
                      "--address=" + bus.address(), "--log=" + (folder_ / "items.log").string(),
                      "--ready-fd=12"},
        .readyDescriptor = 12,
        .outputFile = (folder_ / "watcher.out").string()});
    started_ = !bus.address().empty() && service_->waitForReadyLine();
}

std::vector<std::string> FakeStatusNotifierWatcher::items() const {
    std::vector<std::string> lines;
    std::istringstream log(readFile(folder_ / "items.log"));
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool FakeStatusNotifierWatcher::waitForItems(std::size_t count,
                                             std::chrono::milliseconds timeout) const {
    // More lines than asked for also end the wait, and the line of an unreadable item counts like
    // the others.
    return pollUntil([&] { return items().size() >= count; }, timeout,
                     std::chrono::milliseconds(50));
}

}  // namespace dictova::testing
