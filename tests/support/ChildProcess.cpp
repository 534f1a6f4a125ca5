/*
 * Starts programs with posix_spawnp and follows them through waitpid, a ready pipe and /proc. The
 * constructor does the whole launch, and running() is the usual place where the exit is reaped and
 * its status kept, which the waiting methods build on. pid_ keeps its value after the exit because
 * it also names the process group that stop(), groupRunning() and freezeGroup() act on.
 * runCommand() wraps one such child and collects its output through a temporary file.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace dictova::testing {

namespace {

std::vector<std::string> mergedEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
    // A map holds one value per name, so a change replaces the inherited entry instead of adding a
    // second one.
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text(*entry);
        // The first equals sign splits the entry: "A=b=c" is the name A with the value "b=c".
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            merged[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            merged[name] = *value;
        } else {
            merged.erase(name);
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : merged) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The pointers borrow the strings' own storage, so the vector passed in must stay alive and
// unchanged until the spawn is done. The closing null marks the end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& text : strings) {
        result.push_back(text.data());
    }
    result.push_back(nullptr);
    return result;
}

// The state letter and process group of one line of /proc/<pid>/stat or
// /proc/<pid>/task/<tid>/stat; none once the process is gone. The command name before them is in
// parentheses and may itself hold spaces and parentheses.
struct ProcessStat {
    char state = 0;
    pid_t group = 0;
};

std::optional<ProcessStat> readStat(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    // Searching from the end skips any parenthesis inside the name: "42 (a) b) S 1 42" leaves " S
    // 1 42", which reads as state S, parent 1 and group 42.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(line.substr(nameEnd + 1));
    ProcessStat stat;
    pid_t parent = 0;
    if (!(fields >> stat.state >> parent >> stat.group)) {
        return std::nullopt;
    }
    return stat;
}

// The states of every thread of every process in process group `group` that has not ended yet
// (zombies left to a parent that does not reap them count as ended).
std::vector<char> groupThreadStates(pid_t group) {
    std::vector<char> states;
    std::error_code error;
    // With an error_code, a folder that cannot be opened gives an empty range instead of an
    // exception. That matters most for the task folder below, whose process may end between being
    // listed and being opened.
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        // Only the entries of /proc with purely numeric names are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const auto stat = readStat(process.path() / "stat");
        if (!stat || stat->group != group || stat->state == 'Z') {
            continue;
        }
        std::error_code taskError;
        for (const auto& task :
             std::filesystem::directory_iterator(process.path() / "task", taskError)) {
            if (const auto thread = readStat(task.path() / "stat");
                thread && thread->state != 'Z') {
                states.push_back(thread->state);
            }
        }
    }
    return states;
}

// Asks before it looks at the clock, so `done` runs at least once even with a zero timeout.
bool pollFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

ChildProcess::ChildProcess(Options options) : ownGroup_(options.ownProcessGroup) {
    if (options.arguments.empty()) {
        // pid_ stays -1 here and after a failed pipe, so started() and running() are false and
        // stop() does nothing.
        return;
    }
    int readyPipe[2] = {-1, -1};
    // O_CLOEXEC closes both original ends in the child at exec. The copy made by dup2 below lacks
    // the flag, so the child keeps just the descriptor number it was promised.
    if (options.readyDescriptor && ::pipe2(readyPipe, O_CLOEXEC) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.ownProcessGroup) {
        // Group 0 means a new group whose id is the child's own pid, which is why the signals
        // below can go to -pid_.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    if (options.readyDescriptor) {
        // File actions run in the order they are added. A ready descriptor of 0, 1 or 2 would be
        // replaced by the redirections that follow.
        posix_spawn_file_actions_adddup2(&actions, readyPipe[1], *options.readyDescriptor);
    }
    const std::string output = options.outputFile.value_or("/dev/null");
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The file is appended to, not truncated, so what it held before stays in front of the new
    // output.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Standard error shares the descriptor of standard output, so both land in the file in the
    // order they were written.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (options.workingDirectory) {
        // Comes after the output file is opened, so a relative output path still counts from the
        // test's own folder.
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory->c_str());
    }
    // Both string vectors must live until posix_spawnp returns, since the pointer arrays refer
    // into them.
    auto environment = mergedEnvironment(options.environment);
    auto environmentPointers = pointers(environment);
    auto argumentPointers = pointers(options.arguments);

    // PATH lookup must use the child's PATH when the test changes it.
    const auto path = options.environment.find("PATH");
    std::string savedPath;
    // A PATH that the options remove, rather than set, leaves the lookup on this process's PATH.
    const bool swapPath = path != options.environment.end() && path->second;
    if (swapPath) {
        if (const char* current = ::getenv("PATH")) {
            savedPath = current;
        }
        ::setenv("PATH", path->second->c_str(), 1);
    }
    const int spawned = posix_spawnp(&pid_, argumentPointers[0], &actions, &attributes,
                                     argumentPointers.data(), environmentPointers.data());
    if (swapPath) {
        ::setenv("PATH", savedPath.c_str(), 1);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With the parent's write end closed, reading reaches end of file once the child's side is
    // gone, instead of waiting for a line that cannot come.
    if (options.readyDescriptor) {
        ::close(readyPipe[1]);
        readyFd_ = readyPipe[0];
    }
    // posix_spawnp reports failure through its return value and leaves the pid unspecified, so it
    // is set back to "not started".
    if (spawned != 0) {
        pid_ = -1;
    }
}

ChildProcess::~ChildProcess() {
    // Runs before the pipe is closed, so the child does not lose its reader while it is still
    // ending.
    stop();
    if (readyFd_ >= 0) {
        ::close(readyFd_);
    }
}

bool ChildProcess::running() {
    // A child can be reaped once. Without the check of exitStatus_, the next waitpid would fail
    // with -1, which the code below takes for "still running".
    if (pid_ <= 0 || exitStatus_) {
        return false;
    }
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_) {
        // An exit with 3 gives 3, an end by SIGTERM (15) gives 143, as a shell reports it.
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

bool ChildProcess::waitForReadyLine(std::chrono::milliseconds timeout) {
    if (readyFd_ < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd readable{readyFd_, POLLIN, 0};
        // Waits in slices of 100 ms so that an exit without a line is noticed long before the
        // timeout.
        if (::poll(&readable, 1, 100) <= 0) {
            if (!running()) {
                return false;
            }
            continue;
        }
        char character;
        // One byte at a time, so nothing after the newline is taken from the pipe. End of file
        // before a newline counts as failure, and the partial line is dropped.
        if (::read(readyFd_, &character, 1) != 1) {
            return false;
        }
        if (character == '\n') {
            readyLine_ = line;
            return true;
        }
        line += character;
    }
    return false;
}

bool ChildProcess::waitUntil(const std::function<bool()>& isReady,
                             std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (isReady()) {
            return true;
        }
        if (!running()) {
            // The program may have done its work and ended since the check above, so the condition
            // gets one last look.
            return isReady();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Gives no value for a program that was never started as well as for one still running at the
// timeout, so started() tells the two apart.
std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exitStatus_;
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) {
        return;
    }
    // A group's other processes (the program behind a shell's pipeline, a daemon's helpers)
    // can outlive the first: stopped means all of them gone, so that nothing of the old one
    // still holds a name or a socket that a successor or the next question would meet.
    const auto ended = [this] { return !running() && (!ownGroup_ || !groupRunning()); };
    // ended() also reaps the child through running(). When everything is already gone no signal is
    // sent, which makes a second call harmless.
    if (ended()) {
        return;
    }
    // A negative pid addresses the whole group.
    const pid_t target = ownGroup_ ? -pid_ : pid_;
    ::kill(target, SIGTERM);
    // A stopped process (a frozen keyring) takes SIGTERM only once it goes on.
    ::kill(target, SIGCONT);
    if (pollFor(ended, grace)) {
        return;
    }
    ::kill(target, SIGKILL);
    // SIGKILL cannot be caught, so the blocking wait is short. The status becomes 137 (128 + 9).
    if (running()) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exitStatus_ = 128 + SIGKILL;
    }
    // The rest of the group are not this process's children to wait for, so /proc is polled until
    // they are gone, for five seconds at most.
    pollFor(ended, std::chrono::seconds(5));
}

// Still works after the child itself was reaped: the system does not reuse a pid while a process
// group with that id exists.
bool ChildProcess::groupRunning() const {
    return ownGroup_ && pid_ > 0 && !groupThreadStates(pid_).empty();
}

bool ChildProcess::freezeGroup(bool frozen, std::chrono::milliseconds timeout) {
    if (!ownGroup_ || pid_ <= 0) {
        return false;
    }
    // kill() returns once the signal is queued; a thread that is running or inside a system
    // call takes it a moment later and may answer a request meanwhile. /proc tells when every
    // thread has taken it.
    ::kill(-pid_, frozen ? SIGSTOP : SIGCONT);
    return pollFor(
        [this, frozen] {
            const auto states = groupThreadStates(pid_);
            const auto stopped = std::count(states.begin(), states.end(), 'T');
            // An empty list means the group is gone, which is no success either way. With states S
            // and T, a freeze has one of two threads stopped and goes on polling; a thaw waits
            // until no T is left.
            return !states.empty() &&
                   (frozen ? stopped == static_cast<long>(states.size()) : stopped == 0);
        },
        timeout);
}

CommandResult runCommand(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::optional<std::string>>& environment,
                         std::chrono::milliseconds timeout) {
    char pattern[] = "/tmp/dictova-command-XXXXXX";
    const int fd = ::mkstemp(pattern);
    if (fd < 0) {
        // The default result has the exit status -1, the same value a timeout or a failed start
        // leaves.
        return {};
    }
    ::close(fd);
    CommandResult result;
    {
        ChildProcess::Options options;
        options.arguments = arguments;
        options.environment = environment;
        options.outputFile = std::string(pattern);
        // mkstemp has written the real file name into `pattern`. The child's destructor at the end
        // of this block stops what is left of the group, so the file is read only after its
        // writers were stopped. After a timeout, the output written so far is still returned.
        ChildProcess child(std::move(options));
        if (const auto status = child.waitForExit(timeout)) {
            result.exitStatus = *status;
        }
    }
    if (FILE* file = std::fopen(pattern, "rb")) {
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            result.output.append(buffer, count);
        }
        std::fclose(file);
    }
    ::unlink(pattern);
    return result;
}

// Only names the folders; creating them is left to the caller or the program.
std::map<std::string, std::string> privateEnvironment(const std::string& display,
                                                      const std::filesystem::path& folder) {
    return {{"DISPLAY", display},
            {"HOME", folder.string()},
            {"XDG_CONFIG_HOME", (folder / "config").string()},
            {"XDG_CACHE_HOME", (folder / "cache").string()},
            {"XDG_DATA_HOME", (folder / "data").string()}};
}

}  // namespace dictova::testing
