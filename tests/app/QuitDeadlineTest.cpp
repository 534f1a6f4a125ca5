// The bound on the end of the program: once quitting began, a clean-up that never returns (a
// main thread stuck on a desktop that went away) does not keep the process. Each case runs in a
// child process, which the deadline ends.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/QuitOnSignals.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Ends the child with this when the deadline let it go on.
constexpr int wentOn = 7;

TEST(QuitDeadlineTest, AStuckEndSavesTheDocumentsAndEndsTheProgram) {
    TemporaryFolder folder;
    const fs::path saved = folder.path() / "saved";
    const auto save = [saved] { std::ofstream(saved) << "documents"; };
    struct Case {
        const char* name;
        std::function<void()> save;
        // What the child does once its deadline of 200 ms exists.
        std::function<void()> quit;
        int status;
        const char* logged;
        bool saves;
    };
    const std::vector<Case> cases{
        {"quitting began and stuck", save,
         [] {
             QuitDeadline::start();
             std::this_thread::sleep_for(10s);
         },
         0, "Quitting did not finish within 200 ms; saving the documents and ending anyway", true},
        {"the save is stuck too", [] { std::this_thread::sleep_for(60s); },
         [] {
             QuitDeadline::start();
             std::this_thread::sleep_for(10s);
         },
         0, "Saving the documents did not finish in time", false},
        {"SIGTERM while the main thread is stuck outside the loop", save,
         [] {
             int argc = 1;
             char name[] = "dictova";
             char* argv[] = {name, nullptr};
             QCoreApplication application(argc, argv);
             QuitOnSignals quitOnSignals;
             ::raise(SIGTERM);
             std::this_thread::sleep_for(10s);
         },
         0, "Quitting did not finish within 200 ms", true},
        {"quitting ended in time", save,
         [] {
             QuitDeadline::start();
             std::this_thread::sleep_for(50ms);
         },
         wentOn, "", false},
        {"quitting never began", save, [] { std::this_thread::sleep_for(500ms); }, wentOn, "",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(saved);
        EXPECT_EXIT(
            {
                {
                    QuitDeadline deadline(200ms, c.save);
                    c.quit();
                }
                std::this_thread::sleep_for(500ms);
                ::_exit(wentOn);
            },
            ::testing::ExitedWithCode(c.status), c.logged);
        EXPECT_EQ(fs::exists(saved), c.saves);
    }
}

// The handler runs between any two instructions of the main thread, which may be about to read
// the errno of a call it just made. Its write fails once the loop has not read the earlier
// signals' bytes for a while: a full pipe. Ends the process with 1 at the first signal that
// changed errno, with 0 when none did.
[[noreturn]] void signalOverSetErrno() {
    int argc = 1;
    char name[] = "dictova";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QuitOnSignals quitOnSignals;
    // The loop never runs, so nothing reads: far more bytes than the pipe holds.
    for (int signal = 1; signal <= 10000; ++signal) {
        errno = ENOTTY;
        ::raise(SIGTERM);
        if (errno != ENOTTY) {
            std::fprintf(stderr, "errno %d after signal %d\n", errno, signal);
            ::_exit(1);
        }
    }
    ::_exit(0);
}

TEST(QuitOnSignalsTest, TheHandlerLeavesErrnoAsTheInterruptedCodeHadIt) {
    EXPECT_EXIT(signalOverSetErrno(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace dictova::testing
