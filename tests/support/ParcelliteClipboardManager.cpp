/*
 * Runs parcellite as a child process with a private home and offers it clipboards until one is
 * read. A read proves that parcellite is watching, which a running process alone would not.
 */
#include "support/ParcelliteClipboardManager.h"

namespace dictova::testing {

ParcelliteClipboardManager::ParcelliteClipboardManager(const std::string& display)
    : display_(display) {
    ChildProcess::Options options;
    options.arguments = {"parcellite", "--no-icon"};
    const auto environment = privateEnvironment(display, home_.path());
    options.environment.insert(environment.begin(), environment.end());
    options.environment.insert({{"DBUS_SESSION_BUS_ADDRESS", std::nullopt}, {"NO_AT_BRIDGE", "1"}});
    options.outputFile = (home_ / "output").string();
    process_ = std::make_unique<ChildProcess>(std::move(options));
}

bool ParcelliteClipboardManager::waitUntilWatching(std::chrono::milliseconds timeout) {
    // xclip serves one request and ends: parcellite's read of the new clipboard.
    return process_->waitUntil(
        [&] {
            // -quiet keeps xclip in the foreground, so the exit status comes only after the read.
            // An offer nobody takes would wait forever, hence the two-second limit; the next poll
            // makes a new one.
            return runCommand({"sh", "-c",
                               "printf 'copied earlier' | xclip -selection clipboard -i -quiet "
                               "-loops 1"},
                              {{"DISPLAY", display_}}, std::chrono::seconds(2))
                       .exitStatus == 0;
        },
        timeout);
}

}  // namespace dictova::testing
