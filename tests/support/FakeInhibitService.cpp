/*
 * Starts a Python service as a child process that plays either the screen saver or logind, and
 * learns what it was asked through a log file in a temporary folder. The constructor creates that
 * log, launches the script and waits for its ready line; calls() then reads the whole file afresh,
 * and waitForCall() repeats calls() until a line turns up or the time is over.
 */
#include "support/FakeInhibitService.h"

#include <algorithm>
#include <sstream>
#include <thread>

namespace dictova::testing {

FakeInhibitService::FakeInhibitService(const SessionBus& bus)
    : FakeInhibitService(bus, Options{}) {}

FakeInhibitService::FakeInhibitService(const SessionBus& bus, Options options) {
    std::vector<std::string> arguments{
        // The system's interpreter: python3-dbus and python3-gi are Debian packages, which a
        // python3 of one's own on PATH does not see.
        "/usr/bin/python3",
        std::string(DICTOVA_TEST_SUPPORT_DIR) + "/fake_inhibit_service.py",
        "--address=" + bus.address(),
        options.kind == Kind::screenSaver ? "--kind=screensaver" : "--kind=logind",
        "--log=" + (folder_ / "calls.log").string(),
        "--ready-fd=12"};
    if (options.refuseInhibit) {
        arguments.push_back("--refuse");
    }
    writeFile(folder_ / "calls.log", "");
    service_ = std::make_unique<ChildProcess>(
        ChildProcess::Options{.arguments = arguments,
                              .readyDescriptor = 12,
                              .outputFile = (folder_ / "service.out").string()});
    started_ = !bus.address().empty() && service_->waitForReadyLine();
}

std::vector<std::string> FakeInhibitService::calls() const {
    std::vector<std::string> lines;
    std::istringstream log(readFile(folder_ / "calls.log"));
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool FakeInhibitService::waitForCall(const std::string& line,
                                     std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The log is looked at before the clock is, so even a zero timeout checks once. A line
    // recorded earlier counts too, and only a whole line matches: "UnInhibit(1)" is not found in
    // "UnInhibit(10)".
    do {
        const auto seen = calls();
        if (std::find(seen.begin(), seen.end(), line) != seen.end()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace dictova::testing
