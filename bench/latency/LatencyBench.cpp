// How long a person waits: from the release of the hotkey (sent with XTest) to the text's
// arrival in the focused window, over 20 dictations with the system speech recogniser. The
// recogniser's own time, as the program logs it (from "Stopping streaming session" to
// "Streaming session stopped"), is subtracted to give the program's overhead: what a
// recogniser that answered at once would leave. Also the program's resident memory after
// start-up with no model loaded, and its CPU time over 30 s idle.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProgram.h"
#include "e2e/DictationRun.h"

// Last: Xlib's macros clash with other headers.
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using dictova::testing::DictationRun;

// "2026-12-17 09:23:16.123 info [Category] message": milliseconds since midnight.
std::optional<long> lineTime(const std::string& line) {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int millis = 0;
    if (line.size() < 23 ||
        std::sscanf(line.c_str() + 11, "%d:%d:%d.%d", &hours, &minutes, &seconds, &millis) != 4) {
        return std::nullopt;
    }
    return ((hours * 60L + minutes) * 60L + seconds) * 1000L + millis;
}

// Milliseconds between the first line holding `from` and the next line holding `to`, in the
// log after `mark`.
std::optional<double> loggedSpan(const std::string& log, std::size_t mark, const std::string& from,
                                 const std::string& to) {
    std::istringstream lines(log.substr(std::min(mark, log.size())));
    std::string line;
    std::optional<long> start;
    while (std::getline(lines, line)) {
        if (!start && line.find(from) != std::string::npos) {
            start = lineTime(line);
        } else if (start && line.find(to) != std::string::npos) {
            const auto end = lineTime(line);
            if (end) {
                return static_cast<double>(*end - *start);
            }
        }
    }
    return std::nullopt;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index =
        static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void printFigure(const char* name, const std::vector<double>& values) {
    std::printf("%-34s median %7.1f ms   p95 %7.1f ms   (n=%zu)\n", name, percentile(values, 0.5),
                percentile(values, 0.95), values.size());
}

// Resident memory in MB, from /proc/<pid>/status.
double residentMegabytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}

// User and system CPU time in seconds, from /proc/<pid>/stat.
double cpuSeconds(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields counted from after its ")".
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14 || index == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

int main() {
    DictationRun run;
    if (!dictova::bench::startBenchProgram(run)) {
        return 1;
    }
    const int pid = run.session().pid();

    // Start-up is over once the program listens to the keyboard; a few seconds more let its
    // start-up tasks finish.
    std::this_thread::sleep_for(5s);
    const double resident = residentMegabytes(pid);
    const double cpuBefore = cpuSeconds(pid);
    std::this_thread::sleep_for(30s);
    const double idleCpu = cpuSeconds(pid) - cpuBefore;

    std::vector<double> latencies;
    std::vector<double> engine;
    std::vector<double> overhead;
    for (int i = 0; i < 20; ++i) {
        const int phrase = i % 5 + 1;
        const std::string before = run.probe().text();
        const auto released = run.dictate({XK_Alt_L}, DictationRun::phraseSpeech(phrase));
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (run.probe().text() == before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        const auto arrived = run.probe().lastChange();
        if (run.probe().text() == before || !arrived) {
            std::fprintf(stderr, "dictation %d: no text arrived\n", i + 1);
            continue;
        }
        const double latency =
            std::chrono::duration<double, std::milli>(*arrived - released).count();
        latencies.push_back(latency);
        // The log is written as things happen; give the last lines a moment.
        std::this_thread::sleep_for(1s);
        if (const auto span =
                loggedSpan(run.session().log(), run.logMark(), "Stopping streaming session",
                           "Streaming session stopped")) {
            engine.push_back(*span);
            overhead.push_back(latency - *span);
        }
    }

    std::printf("Dictova latency (system speech recogniser, %zu of 20 dictations)\n",
                latencies.size());
    if (latencies.empty()) {
        std::fprintf(stderr, "%s\n", run.session().log().c_str());
        return 1;
    }
    printFigure("release to text", latencies);
    if (!engine.empty()) {
        printFigure("engine (as logged)", engine);
        printFigure("program overhead (without engine)", overhead);
    }
    std::printf("%-34s %.1f MB\n", "idle resident memory, no model", resident);
    std::printf("%-34s %.2f s over 30 s (%.2f %% of one core)\n", "idle CPU time", idleCpu,
                idleCpu / 30.0 * 100.0);
    return 0;
}
