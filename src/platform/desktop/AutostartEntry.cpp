/*
 * Writes, removes and looks for a desktop file in the user's autostart folder, and works out which
 * executable such a file should name. install, remove and isInstalled share no stored path: path()
 * reads the environment again on each call, so they agree only while it stays the same. install
 * builds the text first, writes it to a temporary file beside the target and then renames it into
 * place. executableToStart stands apart from the class; its result is a path that install can
 * take.
 */
#include "platform/desktop/AutostartEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "core/files/AppFiles.h"

namespace dictova::desktop {
namespace {

std::filesystem::path configHome() {
    // An empty or relative value counts as unset, and the default under the home directory is
    // used.
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && value[0] == '/') {
        return value;
    }
    return AppFiles::homeDirectory() / ".config";
}

std::runtime_error systemFailure(const std::string& what, int error) {
    return std::runtime_error(what + ": " + std::generic_category().message(error));
}

void writeWhole(int fd, const std::string& text) {
    std::string_view rest = text;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped. A call
    // interrupted by a signal before it wrote anything is simply repeated.
    while (!rest.empty()) {
        const auto written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw systemFailure("Could not write the autostart entry", errno);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

AutostartEntry::AutostartEntry(std::string id, std::string name)
    : id_(std::move(id)), name_(std::move(name)) {}

std::filesystem::path AutostartEntry::path() const {
    return configHome() / "autostart" / (id_ + ".desktop");
}

std::string AutostartEntry::execValue(const std::filesystem::path& executable) {
    const std::string text = executable.string();
    // A line break would end the Exec line early and turn the rest of the path into a line of its
    // own in the entry.
    if (text.find_first_of("\n\r") != std::string::npos) {
        throw std::runtime_error("The program's path holds a line break");
    }
    // Inside a quoted argument ", `, $ and \ take a backslash; the value as a whole is a
    // string, whose own escaping doubles every backslash; a literal % is written %%.
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
            case '`':
            case '$':
                // Two backslashes go before the character: for $ the file holds \\$, which string
                // unescaping turns into \$ and argument unquoting into $.
                quoted += "\\\\";
                quoted += c;
                break;
            case '\\':
                // One backslash becomes four: string unescaping halves them to two, and unquoting
                // leaves one.
                quoted += "\\\\\\\\";
                break;
            case '%':
                quoted += "%%";
                break;
            default:
                quoted += c;
        }
    }
    return quoted + "\"";
}

void AutostartEntry::install(const std::filesystem::path& executable) const {
    // execValue can throw, and it runs before the disk is touched, so a refused path leaves an
    // entry that is already installed as it was.
    const std::string contents = "[Desktop Entry]\nType=Application\nName=" + name_ +
                                 "\nExec=" + execValue(executable) +
                                 "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    const auto target = path();
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) {
        throw systemFailure("Could not make the autostart folder", error.value());
    }
    // The temporary file sits in the target's own folder because rename replaces a file in one
    // step only within a filesystem. mkostemp overwrites the six X in place, which is why the
    // string is not const.
    std::string temporary = (target.parent_path() / ("." + id_ + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        throw systemFailure("Could not write the autostart entry", errno);
    }
    try {
        writeWhole(fd, contents);
        // mkostemp creates the file readable by its owner alone, so the usual mode is set here.
        // Syncing before the rename keeps a crash from leaving the final name on a file whose
        // contents never reached the disk.
        if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) {
            throw systemFailure("Could not write the autostart entry", errno);
        }
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    ::close(fd);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // unlink may change errno, so the reason rename failed is kept first.
        const int saved = errno;
        ::unlink(temporary.c_str());
        throw systemFailure("Could not write the autostart entry", saved);
    }
}

void AutostartEntry::remove() const {
    if (::unlink(path().c_str()) != 0 && errno != ENOENT) {
        throw systemFailure("Could not remove the autostart entry", errno);
    }
}

bool AutostartEntry::isInstalled() const {
    // With the error_code overload a folder that cannot be read gives false instead of an
    // exception.
    std::error_code error;
    return std::filesystem::is_regular_file(path(), error);
}

std::filesystem::path executableToStart(const char* appImage,
                                        const std::filesystem::path& selfLink) {
    // Inside an AppImage the running file sits on a mount that is gone once the program ends;
    // the image itself is what starts it again.
    if (appImage != nullptr && appImage[0] == '/') {
        std::error_code error;
        if (std::filesystem::is_regular_file(appImage, error)) {
            return appImage;
        }
    }
    std::error_code error;
    // The link's own text is wanted, not a resolved path, since the check below looks for the
    // kernel's mark in it.
    const auto path = std::filesystem::read_symlink(selfLink, error);
    if (error || path.empty()) {
        throw std::runtime_error("Could not find the program's own file");
    }
    // The kernel marks a file replaced or removed since the start (an upgrade) this way;
    // an entry naming it would start nothing.
    if (path.string().ends_with(" (deleted)")) {
        throw std::runtime_error("The program's file was replaced since it started");
    }
    return path;
}

std::filesystem::path currentExecutable() {
    return executableToStart(std::getenv("APPIMAGE"), "/proc/self/exe");
}

}  // namespace dictova::desktop
