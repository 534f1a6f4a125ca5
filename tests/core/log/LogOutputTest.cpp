/*
 * Follows a log line from the logger call to where it ends up: the journal, the fallback stream or
 * a capture. The fixture puts a temporary file in place of the fallback, and tests that need it
 * also put a fake sender in place of the journal. These hooks outlive a test unless they are
 * reset, which TearDown does. A line is expected in the fallback when the journal is absent or a
 * send fails. The environment's privacy setting is read once per process, so that check runs this
 * same program again as a child.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/log/DictovaLog.h"

// POSIX leaves it to the program to declare this variable; runChild copies the environment from
// it.
extern char** environ;

namespace dictova {
namespace {

// What the fake journal received; the sender hook is a plain function.
std::mutex sentMutex;
std::vector<std::vector<std::string>> sentEntries;
// What the fake returns: 0 for an accepted entry, a negative value such as -ENOENT for a failed
// send.
int sendResult = 0;

int fakeJournal(std::span<const std::string> fields) {
    std::lock_guard lock(sentMutex);
    // The strings are copied because the span only refers to the caller's fields, while the tests
    // look at them after the log call has returned.
    sentEntries.emplace_back(fields.begin(), fields.end());
    return sendResult;
}

bool realJournalSocketExists() {
    return ::access("/run/systemd/journal/socket", F_OK) == 0;
}

// Routes the fallback output into a temporary file and puts every hook back
// afterwards, so the tests neither depend on nor write to the machine's journal.
class LogOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fallback_ = std::tmpfile();
        ASSERT_NE(fallback_, nullptr);
        // Set only after the check above, because a null pointer here means going back to the
        // normal stream, as in TearDown.
        log_output::setFallbackStreamForTesting(fallback_);
        std::lock_guard lock(sentMutex);
        sentEntries.clear();
        sendResult = 0;
    }
    void TearDown() override {
        // The stream hook is cleared before the file is closed, so that a later log line cannot go
        // to a closed file. -1 lifts the override of the journal's availability, where 0 and 1
        // force it to absent and present.
        log_output::setFallbackStreamForTesting(nullptr);
        log_output::setJournalSenderForTesting(nullptr);
        log_output::setJournalAvailableForTesting(-1);
        std::fclose(fallback_);
    }

    // Both hooks are needed: the forced availability makes the logger try a send even on a machine
    // without a journal, and the fake keeps the entry off a real one.
    void useFakeJournal(int result) {
        sendResult = result;
        log_output::setJournalAvailableForTesting(1);
        log_output::setJournalSenderForTesting(&fakeJournal);
    }

    std::string fallbackText() {
        // A stream that was just written to must be flushed or repositioned before it is read.
        // Starting from the beginning also means that a second call returns the whole text again,
        // not only what is new.
        std::fflush(fallback_);
        std::rewind(fallback_);
        std::string text;
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, fallback_)) > 0) {
            text.append(buffer, n);
        }
        return text;
    }

    std::vector<std::vector<std::string>> sent() {
        // Returns a copy made under the lock, so the caller can look through it without holding
        // the mutex.
        std::lock_guard lock(sentMutex);
        return sentEntries;
    }

    std::FILE* fallback_ = nullptr;
    // Members are built before SetUp and last beyond TearDown, so private values stay hidden for
    // the whole test even if DICTOVA_LOG_PRIVATE=1 is set where the tests run.
    ScopedPrivateLogging redacted_{false};
};

TEST_F(LogOutputTest, JournalEntryCarriesPriorityIdentifierAndCategory) {
    useFakeJournal(0);
    DictovaLog::sound().error("Failed to play %{public}s: %s", "pasteEnd", "secret detail");

    // The order of the fields counts too: other tests here find the priority at index 1 and the
    // category at index 3.
    const std::vector<std::string> expected = {"MESSAGE=Failed to play pasteEnd: <private>",
                                               "PRIORITY=3", "SYSLOG_IDENTIFIER=com.dictova.macos",
                                               "CATEGORY=SoundEffect"};
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], expected);
    EXPECT_EQ(fallbackText(), "");
}

TEST_F(LogOutputTest, LevelsMapToJournalPriorities) {
    useFakeJournal(0);
    const struct {
        LogLevel level;
        std::string_view priority;
    } rows[] = {{LogLevel::debug, "PRIORITY=7"},
                {LogLevel::info, "PRIORITY=6"},
                {LogLevel::notice, "PRIORITY=5"},
                {LogLevel::error, "PRIORITY=3"},
                {LogLevel::fault, "PRIORITY=2"}};
    for (const auto& row : rows) {
        DictovaLog::diagnostics().log(row.level, "level check");
    }
    DictovaLog::app().notice("default level");  // the contract's default
    const auto entries = sent();
    // One entry per row and one for the app notice. ASSERT keeps the loop from indexing past a
    // shorter list.
    ASSERT_EQ(entries.size(), std::size(rows) + 1);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(entries[i][1], rows[i].priority);
        EXPECT_EQ(entries[i][3], "CATEGORY=Diagnostics");
    }
    EXPECT_EQ(entries.back()[1], "PRIORITY=5");
}

TEST_F(LogOutputTest, JournalFieldsKeepMultiLineMessagesWhole) {
    // Each field is a string of its own, so a line break in the message does not start a new
    // field, and the "=" in "two=x" stays part of the value.
    EXPECT_EQ(
        log_output::journalFields(LogLevel::info, "com.dictova.macos", "History",
                                  "line one\nline two=x"),
        (std::vector<std::string>{"MESSAGE=line one\nline two=x", "PRIORITY=6",
                                  "SYSLOG_IDENTIFIER=com.dictova.macos", "CATEGORY=History"}));
}

// In this regex syntax "." does not match a line break, so a full match means exactly one line:
// date, time with milliseconds, level, category in brackets, message, newline.
const std::regex kFallbackLine(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} (debug|info|notice|error|fault) \[[A-Za-z0-9]+\] .*\n)");

TEST_F(LogOutputTest, FailedJournalSendFallsBackToStderr) {
    useFakeJournal(-ENOENT);
    DictovaLog::models().error("Download failed after %.2f seconds", 1.5);
    // The send was tried once, and the same line must then appear in the fallback.
    EXPECT_EQ(sent().size(), 1u);
    const std::string text = fallbackText();
    EXPECT_TRUE(std::regex_match(text, kFallbackLine)) << text;
    EXPECT_NE(text.find(" error [Models] Download failed after 1.50 seconds\n"), std::string::npos)
        << text;
}

TEST_F(LogOutputTest, WithoutJournalEveryLineGoesToStderr) {
    log_output::setJournalAvailableForTesting(0);
    // The fake is installed although the journal is declared absent, so that an attempt to send
    // would be noticed.
    log_output::setJournalSenderForTesting(&fakeJournal);
    DictovaLog::hotKey().debug("pressed %{public}s", "Fn");
    DictovaLog::keyEvent().fault("tap lost");
    EXPECT_TRUE(sent().empty());
    const std::string text = fallbackText();
    EXPECT_NE(text.find(" debug [HotKey] pressed Fn\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" fault [KeyEvent] tap lost\n"), std::string::npos) << text;
}

TEST_F(LogOutputTest, RealJournalOrStderrWithoutHooks) {
    // Whatever this machine has: a journal takes the line, else stderr does.
    DictovaLog::app().info("journal probe %d", 1);
    const std::string text = fallbackText();
    // The fixture replaces only the fallback stream, so the socket's presence decides here. With a
    // journal the fallback must stay empty, or lines would be written twice.
    if (realJournalSocketExists()) {
        EXPECT_EQ(text, "");
    } else {
        EXPECT_NE(text.find(" info [App] journal probe 1\n"), std::string::npos) << text;
    }
}

TEST_F(LogOutputTest, CaptureSeesLevelCategoryAndFinalMessage) {
    useFakeJournal(0);
    LogCapture capture;
    DictovaLog::aiEnhance().error("Keychain account %{private}s missing", "openai");
    DictovaLog::history().info("Saved %d transcripts", 3);

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[0].subsystem, "com.dictova.macos");
    EXPECT_EQ(records[0].category, "AIEnhance");
    // The capture holds the finished message, with the private value already replaced, so a test
    // sees the text the output would get.
    EXPECT_EQ(records[0].message, "Keychain account <private> missing");
    EXPECT_TRUE(capture.contains("Saved 3 transcripts"));
    EXPECT_TRUE(capture.contains("History", "Saved 3"));
    EXPECT_TRUE(capture.contains(LogLevel::info, "History", "Saved 3"));
    EXPECT_FALSE(capture.contains(LogLevel::error, "History", "Saved 3"));
    EXPECT_EQ(capture.lines("AIEnhance"), std::vector<std::string>{records[0].message});
    EXPECT_EQ(sent().size(), 2u) << "a plain capture keeps the normal output";

    {
        // Overrides the fixture's hidden setting until the end of this block. It affects lines
        // logged meanwhile; the record taken before was already formatted and keeps its
        // "<private>".
        ScopedPrivateLogging reveal(true);
        DictovaLog::aiEnhance().error("Keychain account %{private}s missing", "openai");
    }
    EXPECT_TRUE(capture.contains("Keychain account openai missing"));
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(LogOutputTest, SilencedCaptureKeepsLinesOutOfTheOutput) {
    useFakeJournal(0);
    {
        LogCapture outer;
        // One silenced capture is enough to stop the output, even though the outer one asks for
        // the normal behaviour. Both still receive the line.
        LogCapture inner(LogCapture::Output::silenced);
        DictovaLog::home().notice("both see this");
        EXPECT_EQ(outer.lines(), std::vector<std::string>{"both see this"});
        EXPECT_EQ(inner.lines(), std::vector<std::string>{"both see this"});
        EXPECT_TRUE(sent().empty());
    }
    // With both captures gone the output must work again, so this line is the first to reach the
    // fake journal.
    DictovaLog::home().notice("after the captures");
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(LogOutputTest, CaptureCollectsLinesFromManyThreads) {
    log_output::setJournalAvailableForTesting(0);
    LogCapture capture(LogCapture::Output::silenced);
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Each thread logs under a category of its own, so several loggers feed the one
                // capture at the same time.
                DictovaLog::logger(DictovaLog::allCategories[t]).info("thread %d line %d", t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // 8 threads with 200 lines each make 1,600; a lost line would lower the number. The next check
    // picks out thread 3 by its text and expects its 200.
    EXPECT_EQ(capture.lines().size(), static_cast<std::size_t>(kThreads * kLines));
    EXPECT_EQ(capture.count("thread 3 line"), static_cast<std::size_t>(kLines));
    EXPECT_EQ(fallbackText(), "");
}

TEST_F(LogOutputTest, FallbackLinesFromManyThreadsNeverInterleave) {
    log_output::setJournalAvailableForTesting(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) {
                DictovaLog::recording().info("writer %d wrote line %d of a longer message", t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const std::string text = fallbackText();
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        // Without this stop a missing newline would give npos, the next start would wrap round to
        // 0, and the loop would begin again from the top.
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start + 1);
        // The newline is part of the piece because the pattern requires it. Broken lines show up
        // here as a wrong shape, or below as a total other than 4 times 100.
        EXPECT_TRUE(std::regex_match(line, kFallbackLine)) << line;
        start = end + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 400u);
}

// DICTOVA_LOG_PRIVATE is read once per process, so each value is checked in a
// fresh run of this test program that executes only the test below.
TEST(LogPrivateEnvironment, ChildChecksItsSetting) {
    const char* expected = std::getenv("DICTOVA_LOG_TEST_EXPECT_PRIVATE");
    // A skipped test also ends the program with 0, so runChild must set this variable; without it
    // the parent would see success although nothing was compared.
    if (expected == nullptr) {
        GTEST_SKIP() << "runs only as the child of VariableIsReadAtStart";
    }
    LogCapture capture(LogCapture::Output::silenced);
    DictovaLog::app().notice("token %s", "abc");
    EXPECT_EQ(privateLoggingEnabled(), std::string_view(expected) == "1");
    EXPECT_EQ(capture.lines().at(0),
              std::string_view(expected) == "1" ? "token abc" : "token <private>");
}

// Runs the test above in a new process and returns its exit code. -1 stands for a child that could
// not be started or waited for, or that was ended by a signal; the caller expects 0, so each of
// these counts as a failure.
int runChild(const char* privateValue, const char* expect) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        // Both variables are left out so that the child sees only the values added below. The
        // GTEST_ settings go too, because an inherited shard or report setting could skip the
        // child's test or overwrite the parent's report.
        if (!entry.starts_with("DICTOVA_LOG_PRIVATE=") &&
            !entry.starts_with("DICTOVA_LOG_TEST_EXPECT_PRIVATE=") &&
            !entry.starts_with("GTEST_")) {
            env.emplace_back(entry);
        }
    }
    // A null pointer leaves the variable unset, which is a different case from setting it to an
    // empty text.
    if (privateValue != nullptr) {
        env.push_back(std::string("DICTOVA_LOG_PRIVATE=") + privateValue);
    }
    env.push_back(std::string("DICTOVA_LOG_TEST_EXPECT_PRIVATE=") + expect);
    // Built only once `env` is complete: these pointers lead into its strings, and a further
    // push_back could move them. The list must end with a null pointer.
    std::vector<char*> envp;
    for (std::string& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // This link leads to the running program itself, so the child is the same build wherever it
    // lies. The arguments are named strings because argv needs writable characters that live until
    // the spawn.
    std::string program = "/proc/self/exe";
    // Must be kept in step with the name of the test above, since a filter that matches no test
    // runs nothing.
    std::string filter = "--gtest_filter=LogPrivateEnvironment.ChildChecksItsSetting";
    std::string quiet = "--gtest_brief=1";
    char* argv[] = {program.data(), filter.data(), quiet.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LogPrivateEnvironment, VariableIsReadAtStart) {
    // Only the exact text "1" reveals private values; "yes" and the empty text count as off, like
    // an unset variable.
    const struct {
        const char* value;
        const char* expect;
    } rows[] = {{"1", "1"}, {nullptr, "0"}, {"0", "0"}, {"yes", "0"}, {"", "0"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        EXPECT_EQ(runChild(row.value, row.expect), 0);
    }
}

}  // namespace
}  // namespace dictova
