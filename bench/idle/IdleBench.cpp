// The running program at rest, as the latency benchmark starts it (system speech recogniser, no
// model, main window shown, a probe window focused): its resident memory split by mapping, and
// its CPU time over an idle spell split by thread, so that a figure over its target points at
// its cause; and how often each thread wakes up (a program at rest should sleep).
//
//   dictova_idle_bench [--seconds N] [--hold SECONDS] [--env NAME=VALUE]...
//
// --hold keeps the program running after the figures (its pid is printed) for a profiler to
// attach; --env adds a variable to the program's environment (LD_PRELOAD of a heap profiler).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProgram.h"
#include "e2e/DictationRun.h"

namespace {

using namespace std::chrono_literals;
using dictova::testing::DictationRun;

struct Mapping {
    std::string name;
    long residentKb = 0;
    long anonymousKb = 0;
};

// The resident memory summed per mapped file; anonymous mappings under "[anonymous]" and the
// brk heap under "[heap]".
std::vector<Mapping> residentByMapping(int pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, Mapping> byName;
    std::string line;
    Mapping* current = nullptr;
    while (std::getline(smaps, line)) {
        const auto colon = line.find(':');
        const bool field = colon != std::string::npos && colon < line.find(' ');
        if (!field) {
            // "start-end perms offset dev inode [path]"
            std::istringstream header(line);
            std::string range, perms, offset, device, inode, path;
            header >> range >> perms >> offset >> device >> inode;
            std::getline(header, path);
            path.erase(0, path.find_first_not_of(' '));
            if (path.empty()) {
                path = "[anonymous]";
            }
            current = &byName[path];
            current->name = path;
            continue;
        }
        if (!current) {
            continue;
        }
        const long kb = std::atol(line.c_str() + colon + 1);
        if (line.rfind("Rss:", 0) == 0) {
            current->residentKb += kb;
        } else if (line.rfind("Anonymous:", 0) == 0) {
            current->anonymousKb += kb;
        }
    }
    std::vector<Mapping> mappings;
    for (auto& [name, mapping] : byName) {
        mappings.push_back(mapping);
    }
    std::sort(mappings.begin(), mappings.end(),
              [](const Mapping& a, const Mapping& b) { return a.residentKb > b.residentKb; });
    return mappings;
}

std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// User plus system clock ticks of one /proc stat file.
long statTicks(const std::filesystem::path& file) {
    const std::string text = firstLine(file);
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) {
            ticks += std::atol(field.c_str());
        }
    }
    return ticks;
}

// How often a thread went to sleep and was woken again: its voluntary context switches.
long voluntarySwitches(const std::filesystem::path& status) {
    std::ifstream in(status);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            return std::atol(line.c_str() + 24);
        }
    }
    return 0;
}

struct ThreadTicks {
    std::string name;
    long ticks = 0;
    long wakeUps = 0;
};

std::map<std::string, ThreadTicks> threadTicks(int pid) {
    std::map<std::string, ThreadTicks> threads;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        const std::string id = task.path().filename().string();
        threads[id] = {firstLine(task.path() / "comm"), statTicks(task.path() / "stat"),
                       voluntarySwitches(task.path() / "status")};
    }
    return threads;
}

}  // namespace

int main(int argc, char* argv[]) {
    int seconds = 30;
    int hold = 0;
    std::map<std::string, std::optional<std::string>> environment;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--seconds") {
            seconds = std::max(1, std::atoi(value.c_str()));
        } else if (option == "--hold") {
            hold = std::max(0, std::atoi(value.c_str()));
        } else if (option == "--env" && value.find('=') != std::string::npos) {
            environment[value.substr(0, value.find('='))] = value.substr(value.find('=') + 1);
        } else {
            std::fprintf(stderr, "usage: %s [--seconds N] [--hold SECONDS] [--env NAME=VALUE]...\n",
                         argv[0]);
            return 2;
        }
    }

    DictationRun run;
    if (!dictova::bench::startBenchProgram(run, environment)) {
        return 1;
    }
    const int pid = run.session().pid();
    std::this_thread::sleep_for(5s);

    const auto mappings = residentByMapping(pid);
    long totalKb = 0;
    long anonymousKb = 0;
    for (const auto& mapping : mappings) {
        totalKb += mapping.residentKb;
        anonymousKb += mapping.anonymousKb;
    }
    std::printf("resident %.1f MB, of which anonymous %.1f MB\n", totalKb / 1024.0,
                anonymousKb / 1024.0);
    for (std::size_t i = 0; i < std::min<std::size_t>(mappings.size(), 25); ++i) {
        std::printf("  %8.1f MB  %s\n", mappings[i].residentKb / 1024.0, mappings[i].name.c_str());
    }

    const std::string processStat = "/proc/" + std::to_string(pid) + "/stat";
    const auto before = threadTicks(pid);
    const long processBefore = statTicks(processStat);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const auto after = threadTicks(pid);
    const double tick = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    // Threads that ended during the spell took their ticks with them; the process total holds
    // them.
    const double idleCpu = static_cast<double>(statTicks(processStat) - processBefore) * tick;
    // The main thread's id is the process id.
    const auto main = after.find(std::to_string(pid));
    const auto mainBefore = before.find(std::to_string(pid));
    const long mainWakeUps = main == after.end() || mainBefore == before.end()
                                 ? 0
                                 : main->second.wakeUps - mainBefore->second.wakeUps;
    std::printf("threads %zu; main thread wake-ups %.2f per second\n", after.size(),
                static_cast<double>(mainWakeUps) / seconds);
    std::printf("  CPU time  wake-ups/s  thread\n");
    for (const auto& [id, thread] : after) {
        const auto was = before.find(id);
        const bool started = was == before.end();
        const long spent = thread.ticks - (started ? 0 : was->second.ticks);
        const long wakeUps = thread.wakeUps - (started ? 0 : was->second.wakeUps);
        if (spent > 0 || wakeUps > 0) {
            std::printf("  %6.2f s  %10.2f  %s (%s)\n", spent * tick,
                        static_cast<double>(wakeUps) / seconds, thread.name.c_str(), id.c_str());
        }
    }
    std::printf("idle CPU %.2f s over %d s (%.2f %% of one core)\n", idleCpu, seconds,
                idleCpu / seconds * 100.0);
    if (hold > 0) {
        std::printf("holding pid %d for %d s\n", pid, hold);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(hold));
    }
    return 0;
}
