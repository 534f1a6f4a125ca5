#include "arch/MainExecutor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

namespace dictova {
namespace {

using namespace std::chrono_literals;

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void write() const { ASSERT_EQ(::write(fds[1], "x", 1), 1); }
    void drain() const {
        char byte = 0;
        ASSERT_EQ(::read(fds[0], &byte, 1), 1);
    }
    int fds[2] = {-1, -1};
};

TEST(ManualMainExecutorTest, ServesAWatchedDescriptorOnlyWhileWatchedAndReadable) {
    ManualMainExecutor executor;
    Pipe pipe;
    int calls = 0;
    auto watch = executor.watchReadable(pipe.fds[0], [&] {
        ++calls;
        pipe.drain();
    });
    executor.runPending();
    EXPECT_EQ(calls, 0) << "nothing to read yet";
    pipe.write();
    executor.runPending();
    EXPECT_EQ(calls, 1);
    watch.reset();
    pipe.write();
    executor.runPending();
    EXPECT_EQ(calls, 1) << "the watch ended";
}

TEST(ManualMainExecutorTest, RunUntilWakesForWorkPostedFromAnotherThread) {
    ManualMainExecutor executor;
    bool ran = false;
    bool onMain = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(10ms);
        executor.post([&] {
            onMain = executor.isMainThread();
            ran = true;
        });
    });
    EXPECT_TRUE(executor.runUntil([&] { return ran; }, 5s));
    worker.join();
    EXPECT_TRUE(onMain);
}

TEST(ScopedMainExecutorTest, OverridesTheProcessExecutorForItsLifetime) {
    const auto before = mainExecutor();
    auto outer = std::make_shared<ManualMainExecutor>();
    auto inner = std::make_shared<ManualMainExecutor>();
    {
        ScopedMainExecutor outerScope(outer);
        EXPECT_EQ(mainExecutor(), outer);
        {
            ScopedMainExecutor innerScope(inner);
            EXPECT_EQ(mainExecutor(), inner);
        }
        EXPECT_EQ(mainExecutor(), outer);
    }
    EXPECT_EQ(mainExecutor(), before);
}

}  // namespace
}  // namespace dictova
