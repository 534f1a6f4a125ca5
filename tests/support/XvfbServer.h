// A private Xvfb for one test program: it picks a free display itself (-displayfd), listens on
// no TCP port, and is stopped when the object goes away.
#pragma once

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

    // Ends the server, as a crashed or ended session loses it; every client's connection breaks.
    void stop() { process_->stop(); }

  private:
    std::unique_ptr<ChildProcess> process_;
    std::string display_;
};

}  // namespace dictova::testing
