// A writer killed at any moment leaves the old or the new document, never a
// partial one: the child writes generation after generation of a large document
// and is killed with SIGKILL at random moments.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "arch/CrashDocument.h"
#include "arch/Shared.h"
#include "support/TemporaryFolder.h"

namespace dictova {
namespace {

TEST(SharedCrashTest, AKilledWriterLeavesACompleteDocument) {
    testing::TemporaryFolder folder;
    const auto file = folder / "transcription_history.json";
    const auto codec = archtest::crashDocumentCodec();
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayMicroseconds(0, 20'000);

    std::uint64_t lastGeneration = 0;
    int killedMidWrite = 0;  // kills that left the writer's temporary file behind
    for (int round = 0; round < 25; ++round) {
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::dup2(progress[1], STDOUT_FILENO);
            ::execl(ARCH_SHARED_CRASH_WRITER, ARCH_SHARED_CRASH_WRITER, file.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(progress[1]);
        // Kill it only once it is writing steadily, however slowly it started.
        pollfd firstWrite{progress[0], POLLIN, 0};
        const bool writing = ::poll(&firstWrite, 1, 30'000) == 1;
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        ::close(progress[0]);
        ASSERT_TRUE(writing) << "the writer did not start";
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

        // Only this round's writer may have left a temporary file: the next one removes it
        // at its start, as its process is gone.
        const std::string ownTemporary =
            "." + file.filename().string() + ".tmp-" + std::to_string(child);
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            ASSERT_EQ(name.find(".unreadable-"), std::string::npos)
                << "a writer found a broken document: " << name;
            if (name == ownTemporary) {
                ++killedMidWrite;
            } else {
                ASSERT_EQ(name.find(".tmp-"), std::string::npos)
                    << "an earlier writer's temporary file was never removed: " << name;
            }
        }
        if (!std::filesystem::exists(file)) {
            ASSERT_EQ(lastGeneration, 0u) << "the document vanished";
            continue;
        }
        std::uint64_t generation = 0;
        ASSERT_NO_THROW(generation = codec.decode(testing::readFile(file))) << "round " << round;
        EXPECT_GE(generation, lastGeneration);
        lastGeneration = generation;
    }
    EXPECT_GT(lastGeneration, 0u) << "the writers never got a document to disk";
    // Without a kill inside a write the rounds above proved nothing about one.
    EXPECT_GT(killedMidWrite, 0) << "no kill landed in the middle of a write";
    std::printf("reached generation %llu; %d of 25 kills landed in the middle of a write\n",
                static_cast<unsigned long long>(lastGeneration), killedMidWrite);
}

// The temporary files a killed writer leaves behind are removed when the document is first
// read, but only ours (".<name>.tmp-<pid>") and only when that process is gone.
TEST(SharedCrashTest, LeftoversOfWritersThatAreGoneAreRemovedAtStart) {
    testing::TemporaryFolder folder;
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);

    const std::string prefix = ".usage_stats.json.tmp-";
    const std::string leftover = prefix + std::to_string(gone);
    const std::string kept[] = {
        prefix + std::to_string(::getppid()),  // a process that still runs may be writing
        prefix + "12ab",                       // not our naming
        ".transcription_history.json.tmp-" + std::to_string(gone),  // another document's
    };
    for (const auto& name : kept)
        std::ofstream(folder / name) << "x";
    std::ofstream(folder / leftover) << "x";

    {
        auto stats = Shared<std::uint64_t>::fileStorage(folder / "usage_stats.json", 0,
                                                        archtest::crashDocumentCodec());
        EXPECT_EQ(stats.get(), 0u);
    }
    resetSharedValuesForTesting();
    EXPECT_FALSE(std::filesystem::exists(folder / leftover));
    for (const auto& name : kept)
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
}

}  // namespace
}  // namespace dictova
