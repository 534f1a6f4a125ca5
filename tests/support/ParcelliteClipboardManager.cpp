#include "support/ParcelliteClipboardManager.h"

#include "support/Polling.h"

namespace dictova::testing {

ParcelliteClipboardManager::ParcelliteClipboardManager(const std::string& display)
    : display_(display) {
    ChildProcess::Options options;
    options.arguments = {"parcellite", "--no-icon"};
    options.environment = {{"DISPLAY", display},
                           {"HOME", home_.path().string()},
                           {"XDG_CONFIG_HOME", (home_ / "config").string()},
                           {"XDG_CACHE_HOME", (home_ / "cache").string()},
                           {"XDG_DATA_HOME", (home_ / "data").string()},
                           {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                           {"NO_AT_BRIDGE", "1"}};
    options.outputFile = (home_ / "output").string();
    process_ = std::make_unique<ChildProcess>(std::move(options));
}

ParcelliteClipboardManager::~ParcelliteClipboardManager() {
    process_->stop();
}

bool ParcelliteClipboardManager::waitUntilWatching(std::chrono::milliseconds timeout) {
    // xclip serves one request and ends: parcellite's read of the new clipboard.
    return process_->started() &&
           pollUntil(
               [&] {
                   return runCommand({"sh", "-c",
                                      "printf 'copied earlier' | xclip -selection clipboard -i "
                                      "-quiet -loops 1"},
                                     {{"DISPLAY", display_}}, std::chrono::seconds(2))
                              .exitStatus == 0;
               },
               timeout, std::chrono::milliseconds(0));
}

}  // namespace dictova::testing
