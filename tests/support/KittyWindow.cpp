#include "support/KittyWindow.h"

namespace dictova::testing {

KittyWindow::KittyWindow(const std::string& display) {
    ChildProcess::Options options;
    options.arguments = {"kitty", "--config", "NONE"};
    for (auto& argument : readerCommand()) {
        options.arguments.push_back(std::move(argument));
    }
    options.environment = {{"DISPLAY", display},
                           {"WAYLAND_DISPLAY", std::nullopt},
                           {"HOME", folder_.path().string()},
                           {"XDG_CONFIG_HOME", (folder_ / "config").string()},
                           {"XDG_CACHE_HOME", (folder_ / "cache").string()},
                           {"XDG_DATA_HOME", (folder_ / "data").string()},
                           {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                           {"LANG", "C.UTF-8"},
                           {"LC_ALL", "C.UTF-8"}};
    options.outputFile = (folder_ / "output").string();
    process_ = std::make_unique<ChildProcess>(std::move(options));
    if (!process_->started()) {
        problem_ = "kitty did not start";
    }
}

KittyWindow::~KittyWindow() {
    process_->stop();
}

}  // namespace dictova::testing
