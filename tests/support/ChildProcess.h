// A program a test starts, waits for and stops: Xvfb, a private session bus, a sound
// server, a keyring daemon. Every fixture of tests/support is built on it, so each
// outside part is started the same way and never outlives the test that started it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dictova::testing {

class ChildProcess {
  public:
    struct Options {
        std::vector<std::string> arguments{};  // arguments[0] is looked up on PATH
        // Variables set (or, with std::nullopt, removed) on top of this process's environment.
        std::map<std::string, std::optional<std::string>> environment{};
        std::optional<std::string> workingDirectory{};
        // When set, the child gets the write end of a pipe as this descriptor number and
        // `readyLine` is the first line it writes there (Xvfb -displayfd, dbus-daemon
        // --print-address=N).
        std::optional<int> readyDescriptor{};
        // Output goes to /dev/null unless a file is named.
        std::optional<std::string> outputFile{};
        // A new process group, so stop() reaches the program's own children too.
        bool ownProcessGroup = true;
    };

    explicit ChildProcess(Options options);
    ~ChildProcess();  // stop()
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    bool running();
    // The first line written to the ready descriptor, once waitForReadyLine succeeded.
    const std::string& readyLine() const { return readyLine_; }

    // Reads the ready line; false when the program exits or stays silent past the timeout.
    bool waitForReadyLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Polls `isReady` every 20 ms; false when the program exits or the timeout passes.
    bool waitUntil(const std::function<bool()>& isReady,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Exit status after the program ended by itself (waits at most `timeout`).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // SIGTERM, then SIGKILL after `grace`; reaps the child. With its own process group, returns
    // once every process of the group has ended. Safe to call twice.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

    // Whether a process of the child's own group is still there (the child or what it started).
    bool groupRunning() const;
    // Stops every process of the child's own group where it is (SIGSTOP), or lets them go on
    // (SIGCONT), and returns once /proc shows every thread of the group stopped, or none
    // stopped; false when that did not come within `timeout`.
    bool freezeGroup(bool frozen, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  private:
    pid_t pid_ = -1;
    int readyFd_ = -1;
    bool ownGroup_ = true;
    std::optional<int> exitStatus_;
    std::string readyLine_;
};

// Runs a program to its end and returns its exit status and standard output.
struct CommandResult {
    int exitStatus = -1;
    std::string output;
};
CommandResult runCommand(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::optional<std::string>>& environment = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A desktop program on the test display `display` with its home, settings, cache and data
// under `folder`: nothing of the user's is read or written. Callers add their own variables.
std::map<std::string, std::string> privateEnvironment(const std::string& display,
                                                      const std::filesystem::path& folder);

}  // namespace dictova::testing
