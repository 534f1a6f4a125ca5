// A private Xvfb for one test program: it picks a free display itself (-displayfd), listens on
// no TCP port, and is stopped when the object goes away.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"

namespace dictova::testing {

class XvfbServer {
  public:
    explicit XvfbServer(std::vector<std::string> extraArguments = {}) {
        std::vector<std::string> arguments{"Xvfb",      "-displayfd", "10",     "-nolisten", "tcp",
                                           "-screen",   "0",          "640x480x24", "-noreset"};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        ChildProcess::Options options;
        options.arguments = arguments;
        options.readyDescriptor = 10;
        process_ = std::make_unique<ChildProcess>(std::move(options));
        if (process_->waitForReadyLine()) {
            display_ = ":" + process_->readyLine();
        }
    }

    // ":N", or empty when the server did not come up.
    const std::string& display() const { return display_; }

    ~XvfbServer() {
        process_.reset();
        if (!reservation_.empty()) {
            std::remove(reservation_.c_str());
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Ends the server, as a crashed or ended session loses it; every client's connection breaks.
    // The display stays reserved for this test until the object goes away: another test's Xvfb
    // picks the first free display, and a client of this one that tries the display again
    // would find that stranger's server instead of none.
    void stop() {
        process_->stop();
        if (display_.empty() || !reservation_.empty()) {
            return;
        }
        // What Xvfb itself leaves while it runs: the lock file with a live process's id, which
        // makes every other server pass this display by.
        reservation_ = "/tmp/.X" + display_.substr(1) + "-lock";
        if (std::FILE* lock = std::fopen(reservation_.c_str(), "wx")) {
            std::fprintf(lock, "%10d\n", static_cast<int>(::getpid()));
            std::fclose(lock);
        } else {
            reservation_.clear();
        }
    }

  private:
    std::unique_ptr<ChildProcess> process_;
    std::string display_;
    // The lock file written by stop(), removed with the object.
    std::string reservation_;
};

}  // namespace dictova::testing
