#include "support/AlacrittyWindow.h"

namespace dictova::testing {

AlacrittyWindow::AlacrittyWindow(const std::string& display) {
    const auto config = folder_ / "alacritty.yml";
    writeFile(config, "");
    ChildProcess::Options options;
    options.arguments = {"alacritty", "--config-file", config.string(), "-e"};
    for (auto& argument : readerCommand()) {
        options.arguments.push_back(std::move(argument));
    }
    const auto environment = privateEnvironment(display, folder_.path());
    options.environment.insert(environment.begin(), environment.end());
    options.environment.insert({{"WAYLAND_DISPLAY", std::nullopt},
                                {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                                {"LANG", "C.UTF-8"},
                                {"LC_ALL", "C.UTF-8"}});
    options.outputFile = (folder_ / "output").string();
    process_ = std::make_unique<ChildProcess>(std::move(options));
    if (!process_->started()) {
        problem_ = "alacritty did not start";
    }
}

}  // namespace dictova::testing
