/*
 * Starts an Xvfb child in the constructor and waits up to about 20 seconds for it to report its
 * display number over a pipe. The destructor terminates and reaps that child. Failure throws
 * nothing: callers have to check for an empty display() before using it.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace dictova::testing {

// A private Xvfb for one test program: it picks a free display itself (-displayfd), listens on
// no TCP port, and is stopped when the object goes away.
class XvfbServer {
  public:
    explicit XvfbServer(std::vector<std::string> extraArguments = {}) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        // The duplicate made by adddup2 lacks close-on-exec, so descriptor 10 survives into Xvfb
        // while both original pipe ends close there.
        const int writeEnd = 10;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], writeEnd);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> arguments{"Xvfb",      "-displayfd", std::to_string(writeEnd),
                                           "-nolisten", "tcp",        "-screen",
                                           "0",         "640x480x24", "-noreset"};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            // These pointers refer into the strings of arguments, which must not change until the
            // spawn returns.
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            pid_ = -1;
            ::close(fds[0]);
            return;
        }
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // The 200 ms poll timeout lets the loop recheck its deadline while Xvfb stays silent.
            pollfd readable{fds[0], POLLIN, 0};
            if (::poll(&readable, 1, 200) <= 0) {
                continue;
            }
            char character;
            // A read of 0 means the write end was closed, for instance because Xvfb exited, so
            // waiting ends early.
            if (::read(fds[0], &character, 1) != 1) {
                break;
            }
            // Only the newline completes the number: "9", "9", newline gives ":99", whereas a
            // cut-off number leaves display_ empty.
            if (character == '\n') {
                display_ = ":" + number;
                break;
            }
            number += character;
        }
        ::close(fds[0]);
    }

    ~XvfbServer() {
        // The guard matters because kill with pid -1 would signal every process this user may
        // signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when the server did not come up.
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace dictova::testing
