/*
 * Starts gnome-terminal in two steps: it registers the terminal server with the bus under a
 * private environment, then runs the client, whose request makes the bus start that server. A
 * failure in either step is left as text in problem_, not thrown. The destructor ends the server
 * through the bus name.
 */
#include "support/GnomeTerminalWindow.h"

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "support/ChildProcess.h"

namespace dictova::testing {
namespace {

constexpr const char* serverName = "org.gnome.Terminal";
constexpr const char* serverProgram = "/usr/libexec/gnome-terminal-server";

}  // namespace

GnomeTerminalWindow::GnomeTerminalWindow(const std::string& display, SessionBus& bus)
    : display_(display), bus_(bus) {
    const auto runtime = folder_ / "runtime";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    // The server refuses a locale that is not UTF-8; settings stay in memory.
    std::map<std::string, std::string> environment = privateEnvironment(display, folder_.path());
    // insert keeps a key that is already there, so values from privateEnvironment win over these.
    environment.insert({{"XDG_RUNTIME_DIR", runtime.string()},
                        {"GSETTINGS_BACKEND", "memory"},
                        {"NO_AT_BRIDGE", "1"},
                        {"LANG", "C.UTF-8"},
                        {"LC_ALL", "C.UTF-8"}});
    // Must come before the client runs, or its request would find no service to start.
    if (!bus_.addService(serverName, {serverProgram}, environment)) {
        problem_ = "the bus did not take the terminal service in";
        return;
    }
    std::map<std::string, std::optional<std::string>> client(environment.begin(),
                                                             environment.end());
    client["DBUS_SESSION_BUS_ADDRESS"] = bus_.address();
    // Everything after "--" is the command the new terminal runs.
    std::vector<std::string> command{"gnome-terminal", "--"};
    for (auto& argument : readerCommand()) {
        command.push_back(std::move(argument));
    }
    const auto opened = runCommand(command, client, std::chrono::seconds(60));
    if (opened.exitStatus != 0) {
        problem_ = "gnome-terminal failed: " + opened.output;
    }
}

GnomeTerminalWindow::~GnomeTerminalWindow() {
    // Only a positive id names one process; kill with 0 would signal the test's own process group.
    if (const int server = bus_.ownerProcess(serverName); server > 0) {
        ::kill(server, SIGTERM);
    }
}

}  // namespace dictova::testing
