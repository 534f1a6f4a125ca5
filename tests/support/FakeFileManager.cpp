/*
 * Runs a Python service on the given bus as a child process and reads back, line by line, the log
 * file that service writes.
 */
#include "support/FakeFileManager.h"

#include <sstream>

namespace dictova::testing {

FakeFileManager::FakeFileManager(const SessionBus& bus) {
    // Created before the service starts, so calls() finds an empty log and returns no lines until
    // a call is recorded.
    writeFile(folder_ / "calls.log", "");
    // The system's interpreter: python3-dbus and python3-gi are Debian packages.
    std::vector<std::string> arguments{
        "/usr/bin/python3", std::string(DICTOVA_TEST_SUPPORT_DIR) + "/fake_file_manager.py",
        "--address=" + bus.address(), "--log=" + (folder_ / "calls.log").string(), "--ready-fd=12"};
    service_ = std::make_unique<ChildProcess>(
        ChildProcess::Options{.arguments = arguments,
                              .readyDescriptor = 12,
                              .outputFile = (folder_ / "service.out").string()});
    // An empty bus address gives false at once instead of waiting for a ready line.
    started_ = !bus.address().empty() && service_->waitForReadyLine();
}

std::vector<std::string> FakeFileManager::calls() const {
    std::vector<std::string> lines;
    std::istringstream log(readFile(folder_ / "calls.log"));
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace dictova::testing
