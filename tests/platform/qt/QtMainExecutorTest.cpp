/*
 * Exercises the executor that hands work to Qt's main event loop: posts from other threads,
 * descriptor watches, a store's effects, and the end of the application. The fixture gives each of
 * its tests an application, and the tests pump the loop by hand, so posted work waits until they
 * do. The at-quit tests own their application through a pointer instead, to destroy it while the
 * executor is still alive, and the last test has none at all.
 */
#include "platform/qt/QtMainExecutor.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "arch/Store.h"

namespace dictova {
namespace {

// Runs the event loop until `done` holds or two seconds passed.
void runLoopUntil(const std::function<bool()>& done) {
    // The timer needs the same loop that is pumped below to expire. Success and timeout return
    // alike, so callers check their condition again afterwards.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(2000);
    while (!done() && deadline.isActive()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

class QtMainExecutorTest : public ::testing::Test {
  protected:
    // QCoreApplication keeps references to argc and argv, so these members must be declared before
    // it and outlive it.
    int argc_ = 1;
    char name_[8] = "dictova";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication application_{argc_, argv_};
};

TEST_F(QtMainExecutorTest, WorkFromOtherThreadsRunsOnTheLoopInOrder) {
    QtMainExecutor executor;
    EXPECT_TRUE(executor.isMainThread());
    std::vector<int> ran;
    bool allOnMain = true;
    std::thread worker([&] {
        EXPECT_FALSE(executor.isMainThread());
        for (int i = 0; i < 100; ++i) {
            // The index is copied because the loop has moved on by the time the work runs; the
            // other captures live in the test body, which outlasts the pumping.
            executor.post([&, i] {
                allOnMain = allOnMain && executor.isMainThread();
                ran.push_back(i);
            });
        }
    });
    // All 100 posts are queued once the worker is joined, and the loop has not been pumped yet.
    worker.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs before the loop does";
    runLoopUntil([&] { return ran.size() == 100; });
    ASSERT_EQ(ran.size(), 100u);
    EXPECT_TRUE(std::is_sorted(ran.begin(), ran.end()));
    EXPECT_TRUE(allOnMain);
}

TEST_F(QtMainExecutorTest, AWatchedDescriptorIsServedByTheLoopUntilTheWatchEnds) {
    QtMainExecutor executor;
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe(fds), 0);
    int calls = 0;
    std::unique_ptr<MainExecutor::Watch> watch;
    // The pointer is declared beforehand so that the callback can reset it. Reading the byte
    // matters as well: a descriptor left readable would trigger a live watch again.
    watch = executor.watchReadable(fds[0], [&] {
        char byte = 0;
        EXPECT_EQ(::read(fds[0], &byte, 1), 1);
        ++calls;
        watch.reset();  // a watch may end inside its own callback
    });
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    runLoopUntil([&] { return calls == 1; });
    EXPECT_EQ(calls, 1);
    // Makes the descriptor readable once more, so a watch that was still active would raise the
    // count to 2.
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(calls, 1) << "the watch ended";
    ::close(fds[0]);
    ::close(fds[1]);
}

struct EchoFeature {
    struct State {
        std::vector<int> echoes;
    };
    struct Call {
        int value;
    };
    struct Echo {
        int value;
    };
    using Action = std::variant<Call, Echo>;
    // A Call leaves the state alone and starts an effect that sends an Echo with the same value;
    // only the Echo is recorded. Call{1} thus ends as a 1 in echoes after a trip through the
    // executor. The value is copied into the effect, which may run after the action is gone.
    static Effect<Action> reduce(State& state, const Action& action, const Dependencies&) {
        if (const auto* call = std::get_if<Call>(&action)) {
            return Effect<Action>::run(
                [value = call->value](Send<Action> send, std::stop_token) { send(Echo{value}); });
        }
        state.echoes.push_back(std::get<Echo>(action).value);
        return Effect<Action>::none();
    }
};

TEST_F(QtMainExecutorTest, AStoreOnTheLoopGetsItsEffectsBack) {
    // The main executor is process-wide, so it is set before the store exists and cleared at the
    // end of the test.
    QtMainExecutor::install();
    Store<EchoFeature> store(EchoFeature::State{}, Dependencies::test());
    store.send(EchoFeature::Call{1});
    store.send(EchoFeature::Call{2});
    runLoopUntil([&] { return store.state().echoes.size() == 2; });
    auto echoes = store.state().echoes;
    // The two effects may finish in either order, so the results are sorted before the comparison.
    std::sort(echoes.begin(), echoes.end());
    EXPECT_EQ(echoes, (std::vector<int>{1, 2}));
    setMainExecutor(nullptr);
}

TEST(QtMainExecutorAtQuit, WorkPostedWhileTheApplicationGoesIsDropped) {
    // Effects still running at quit keep posting while the application is destroyed.
    for (int round = 0; round < 50; ++round) {
        int argc = 1;
        char name[8] = "dictova";
        char* argv[2] = {name, nullptr};
        auto application = std::make_unique<QCoreApplication>(argc, argv);
        QtMainExecutor executor;
        std::atomic<bool> stop = false;
        std::thread worker([&] {
            while (!stop.load()) {
                executor.post([] {});
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        application.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The worker uses the executor and the flag by reference, so it must be joined before they
        // leave scope.
        stop = true;
        worker.join();
    }
}

TEST(QtMainExecutorAtQuit, WatchesEndingWithDroppedWorkLetTheApplicationGo) {
    // Work that never ran is destroyed when the application goes, and with it whatever it held
    // last: here a watch, whose notifier must go without Qt's queue lock, which the application
    // may be holding. A hang here is the test's timeout.
    int argc = 1;
    char name[8] = "dictova";
    char* argv[2] = {name, nullptr};
    auto application = std::make_unique<QCoreApplication>(argc, argv);
    QtMainExecutor executor;
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe(fds), 0);
    std::shared_ptr<MainExecutor::Watch> watch = executor.watchReadable(fds[0], [] {});
    // The queued closure holds a second reference to the watch. Once the local one is reset it is
    // the last owner, and as no events are processed, destroying the application destroys both.
    // The descriptors are closed only after that.
    executor.post([watch] {});
    watch.reset();
    application.reset();
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(QtMainExecutorWithoutApplication, DropsWorkQuietly) {
    QtMainExecutor executor;
    // Without an application no thread counts as the main one, not even the one running the test.
    EXPECT_FALSE(executor.isMainThread());
    bool ran = false;
    executor.post([&] { ran = true; });
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace dictova
