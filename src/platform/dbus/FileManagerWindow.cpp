/*
 * Shows a folder to the user in two steps. showFolder() first asks the desktop's file manager over
 * the session bus, and only when that call fails starts xdg-open with a cleaned copy of the
 * environment. Both run on the calling thread and wait for their answer or for the program to
 * exit.
 */
#include "platform/dbus/FileManagerWindow.h"

#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "core/log/DictovaLog.h"
#include "core/values/FileUrl.h"

extern char** environ;

namespace dictova::dbus {
namespace {

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};

}  // namespace

bool showFolderInFileManager(const std::filesystem::path& folder) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0 || raw == nullptr) {
        return false;
    }
    std::unique_ptr<sd_bus, BusUnref> bus(raw);
    // The service runs in another process with its own working directory, so a relative path would
    // mean something else there.
    const std::string uri = fileURLString(std::filesystem::absolute(folder));
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // The signature "ass" is an array of strings followed by one string. The 1 is the array's
    // length, so exactly one URI follows it.
    const int status = sd_bus_call_method(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowFolders", &error, &reply, "ass", 1, uri.c_str(), "");
    if (reply != nullptr) {
        sd_bus_message_unref(reply);
    }
    const bool shown = status >= 0;
    if (!shown) {
        // error.name is set when there is a D-Bus error to name; otherwise the negative errno in
        // status gives the text.
        DictovaLog::settings().info("The file manager service did not answer: %s",
                                    error.name ? error.name : std::strerror(-status));
    }
    sd_bus_error_free(&error);
    return shown;
}

bool openFolderWithDefaultApplication(const std::filesystem::path& folder) {
    // The cache folder we export is ours; the program we start keeps its own.
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        // The 15 characters include the equals sign, so a variable whose name only begins the same
        // way is kept.
        if (std::strncmp(*entry, "XDG_CACHE_HOME=", 15) != 0) {
            environment.emplace_back(*entry);
        }
    }
    // These pointers lead into the strings of `environment`, which must be complete by now:
    // growing that vector could move the strings.
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    // posix_spawnp finds the end of the list by this null pointer.
    envp.push_back(nullptr);

    std::string program = "xdg-open";
    std::string argument = folder.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    // The path goes over as one argument without a shell, so spaces and special characters in it
    // need no quoting.
    if (::posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, envp.data()) != 0) {
        return false;
    }
    // xdg-open hands the folder to the file manager and returns; reap it off the caller's way.
    int ignored = 0;
    ::waitpid(child, &ignored, 0);
    // True says that the program was started; its exit status is not considered.
    return true;
}

void showFolder(const std::filesystem::path& folder) {
    if (showFolderInFileManager(folder)) {
        return;
    }
    // The last resort: a failure here is only logged, as the caller gets no result.
    if (!openFolderWithDefaultApplication(folder)) {
        DictovaLog::settings().error("Could not open the folder in the file manager");
    }
}

}  // namespace dictova::dbus
