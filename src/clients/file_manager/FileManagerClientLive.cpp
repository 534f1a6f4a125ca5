#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "clients/file_manager/FileManagerClient.h"

extern char** environ;

namespace dictova {
namespace {

// The environment of the started program: ours without XDG_CACHE_HOME, which we export for
// our own engines only.
std::vector<std::string> childEnvironment() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "XDG_CACHE_HOME=", 15) != 0) {
            entries.emplace_back(*entry);
        }
    }
    return entries;
}

void openWithXdgOpen(const std::filesystem::path& folder) {
    // The path goes in as one argument of its own, never through a shell.
    std::string program = "xdg-open";
    std::string target = folder.string();
    std::vector<char*> argv{program.data(), target.data(), nullptr};
    auto environment = childEnvironment();
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int status =
        posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
    if (status != 0) {
        throw std::system_error(status, std::generic_category(), "Could not start xdg-open");
    }
    // xdg-open returns once it has handed the folder over; reap it off the caller's thread.
    std::thread([pid] {
        int ignored = 0;
        while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

FileManagerClient FileManagerClient::liveValue() {
    FileManagerClient client;
    client.showFolder = [](const std::filesystem::path& folder) { openWithXdgOpen(folder); };
    return client;
}

}  // namespace dictova
