/*
 * Puts a display, a session bus, a keyring and a sound server together and runs the program among
 * them. The constructor brings the parts up without reporting trouble, so failure() is to be asked
 * before launch(). Each launch builds its environment from the parts, replaces the previous
 * process and writes to a log file of its own, which log() and waitForLog() read back. At most one
 * program runs at a time, and the process methods refer to the latest launch.
 */
#include "support/DictovaSession.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

namespace dictova::testing {

DictovaSession::DictovaSession(std::filesystem::path program) : program_(std::move(program)) {
    // Made in the body, when the bus it is given and the other members already exist.
    keyring_ = std::make_unique<KeyringDaemon>(bus_);
    // The program refuses a runtime folder others may read.
    ::chmod(runtime_.path().c_str(), 0700);
    // Must agree with XDG_DATA_HOME in environment(), or the program would not find what a test
    // prepares here.
    dataFolder_ = home_.path() / ".local" / "share" / "com.dictova.macos";
    std::filesystem::create_directories(dataFolder_);
}

DictovaSession::~DictovaSession() {
    if (process_) {
        // Ends the program while its display, bus and sound server still exist, with a longer
        // grace than the three seconds of ChildProcess's own destructor.
        process_->stop(std::chrono::seconds(5));
    }
}

std::optional<std::string> DictovaSession::failure() const {
    if (xvfb_.display().empty()) {
        return "Xvfb did not start";
    }
    if (bus_.address().empty()) {
        return "the session bus did not start";
    }
    if (!keyring_->started()) {
        return "the keyring daemon did not start";
    }
    if (!pulse_.started()) {
        return "the sound server did not start";
    }
    return std::nullopt;
}

std::map<std::string, std::optional<std::string>> DictovaSession::environment() const {
    auto variables = bus_.environment();
    // Later assignments win: the sound server's variables replace the bus's, and the fixed ones
    // below replace both, XDG_RUNTIME_DIR among them.
    for (const auto& [name, value] : pulse_.environment()) {
        variables[name] = value;
    }
    const auto& home = home_.path();
    variables["DISPLAY"] = xvfb_.display();
    variables["HOME"] = home.string();
    variables["XDG_DATA_HOME"] = (home / ".local" / "share").string();
    variables["XDG_CONFIG_HOME"] = (home / ".config").string();
    variables["XDG_CACHE_HOME"] = (home / ".cache").string();
    variables["XDG_DOCUMENTS_DIR"] = (home / "Documents").string();
    variables["XDG_RUNTIME_DIR"] = runtime_.path().string();
    // An empty value removes the variable from what the child inherits, so the desktop that runs
    // the tests does not show through.
    variables["XDG_CURRENT_DESKTOP"] = std::nullopt;
    variables["WAYLAND_DISPLAY"] = std::nullopt;
    variables["GNOME_KEYRING_CONTROL"] = std::nullopt;
    variables["QT_QPA_PLATFORM"] = "xcb";
    variables["DICTOVA_TESTING"] = std::nullopt;
    variables["NO_AT_BRIDGE"] = "1";
    variables["LANGUAGE"] = "en_US";
    variables["LANG"] = "C.UTF-8";
    // The log carries the dictated words, which the runs compare.
    variables["DICTOVA_LOG_PRIVATE"] = "1";
    return variables;
}

// Gives an empty path when no such socket exists, for instance before the program has made one.
std::filesystem::path DictovaSession::instanceSocket() const {
    for (const auto& entry : std::filesystem::directory_iterator(runtime_.path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("dictova-") && name.ends_with(".socket")) {
            return entry.path();
        }
    }
    return {};
}

// The returned reference is valid until the next launch, which destroys the process object behind
// it.
ChildProcess& DictovaSession::launch(
    const std::map<std::string, std::optional<std::string>>& extra) {
    if (process_) {
        process_->stop(std::chrono::seconds(5));
    }
    auto variables = environment();
    // Applied last, so a caller can replace any variable above, or remove it with std::nullopt.
    for (const auto& [name, value] : extra) {
        variables[name] = value;
    }
    // Output files are appended to, so each launch gets a new name (dictova-0.log, then
    // dictova-1.log) to keep the runs apart.
    logFile_ = home_.path() / ("dictova-" + std::to_string(launches_++) + ".log");
    ChildProcess::Options options;
    options.arguments = {program_.string()};
    // The shell takes the first argument after the script as $0, so the path needs no quoting of
    // its own.
    if (ignoreFileSizeSignal_) {
        // An ignored signal stays ignored across exec; the program keeps the shell's pid.
        options.arguments = {"sh", "-c", "trap '' XFSZ; exec \"$0\"", program_.string()};
    }
    options.environment = std::move(variables);
    // A relative program path would be looked up from this folder, since the child changes into it
    // before exec.
    if (workingDirectory_) {
        options.workingDirectory = workingDirectory_->string();
    }
    options.outputFile = logFile_.string();
    process_ = std::make_unique<ChildProcess>(std::move(options));
    return *process_;
}

void DictovaSession::stop(std::chrono::milliseconds grace) {
    if (process_) {
        process_->stop(grace);
    }
}

bool DictovaSession::running() {
    return process_ && process_->running();
}

std::optional<int> DictovaSession::waitForExit(std::chrono::milliseconds timeout) {
    return process_ ? process_->waitForExit(timeout) : std::nullopt;
}

// Going through running() gives 0 as soon as the program has ended, so limitFileSize() does not
// reach for the pid of a finished process.
int DictovaSession::pid() {
    return running() ? static_cast<int>(process_->pid()) : 0;
}

bool DictovaSession::limitFileSize(std::optional<std::uint64_t> bytes) {
    const pid_t program = pid();
    if (program == 0) {
        return false;
    }
    // Only the soft limit moves, so an unprivileged test can lift the cap again.
    rlimit value{};
    // A null new limit makes this a pure read; the hard limit it returns is needed below.
    if (::prlimit(program, RLIMIT_FSIZE, nullptr, &value) != 0) {
        return false;
    }
    // A soft limit above the hard one would be refused, hence the minimum. With an unlimited hard
    // limit, 4096 gives 4096, and no value goes back to unlimited.
    value.rlim_cur = bytes ? std::min(static_cast<rlim_t>(*bytes), value.rlim_max) : value.rlim_max;
    return ::prlimit(program, RLIMIT_FSIZE, &value, nullptr) == 0;
}

// Empty before the first launch. Otherwise the file is read anew, also after the program has
// ended.
std::string DictovaSession::log() const {
    return logFile_.empty() ? std::string() : readFile(logFile_);
}

bool DictovaSession::waitForLog(std::string_view needle, std::chrono::milliseconds timeout,
                                std::size_t from) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        const std::string text = log();
        // Passing the size of an earlier log() as `from` makes the search skip everything logged
        // up to then.
        if (text.size() > from && text.find(needle, from) != std::string::npos) {
            return true;
        }
        // Checked after the search, so a zero timeout still looks at the log once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace dictova::testing
