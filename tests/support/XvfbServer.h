// A private Xvfb for one test program: it takes a display number no other test server holds,
// listens on no TCP port, and is stopped when the object goes away.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"

namespace dictova::testing {

class XvfbServer {
  public:
    explicit XvfbServer(std::vector<std::string> extraArguments = {}) {
        // Xvfb's own choice (-displayfd without a number) is the first display whose socket is
        // free, and a server lets go of its socket when it is stopped, so a test that stops its
        // server would find another test's server under the same name the moment it tries the
        // display again. Each test server therefore holds a lock on its number for as long as
        // its object lives, stopped or not, and a number is taken only with its lock.
        for (int number = kFirstDisplay; number < kFirstDisplay + kDisplays; ++number) {
            const int reservation = reserveDisplay(number);
            if (reservation < 0) {
                continue;
            }
            std::vector<std::string> arguments{"Xvfb",       ":" + std::to_string(number),
                                               "-displayfd", "10",
                                               "-nolisten",  "tcp",
                                               "-screen",    "0",
                                               "640x480x24", "-noreset"};
            arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
            ChildProcess::Options options;
            options.arguments = arguments;
            options.readyDescriptor = 10;
            process_ = std::make_unique<ChildProcess>(std::move(options));
            if (process_->waitForReadyLine()) {
                display_ = ":" + process_->readyLine();
                reservation_ = reservation;
                return;
            }
            // A server outside the tests may have taken the number since it was checked.
            process_.reset();
            ::close(reservation);
        }
    }

    // ":N", or empty when the server did not come up.
    const std::string& display() const { return display_; }

    ~XvfbServer() {
        process_.reset();
        if (reservation_ >= 0) {
            ::close(reservation_);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Ends the server, as a crashed or ended session loses it; every client's connection breaks.
    // The display number stays this test's until the object goes away, so a client that tries
    // the display again finds no server rather than a stranger's.
    void stop() {
        if (process_) {
            process_->stop();
        }
    }

  private:
    static constexpr int kFirstDisplay = 0;
    static constexpr int kDisplays = 1000;

    // The lock that makes `number` this object's, or -1 when another test server holds it or
    // a server outside the tests listens there. The lock goes with the descriptor, also when
    // the test process dies.
    static int reserveDisplay(int number) {
        const std::string path = "/tmp/.dictova-test-display-" + std::to_string(number) + ".lock";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !socketIsFree(number)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Whether no server holds the display's socket (its abstract name, which Xvfb binds first).
    static bool socketIsFree(int number) {
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (probe < 0) {
            return false;
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        const bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&address), length) == 0;
        ::close(probe);
        return free;
    }

    std::unique_ptr<ChildProcess> process_;
    std::string display_;
    // The locked descriptor that holds this server's display number.
    int reservation_ = -1;
};

}  // namespace dictova::testing
