#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "arch/MainExecutor.h"

namespace dictova {

// The main thread as the key-event monitor needs it: key handlers run there, fed by the
// backend's connection, and tap changes are made there. The application backs it with its event
// loop; PollRunLoop below is a loop of our own for tests and for programs without one.
class MainRunLoop {
  public:
    class Watch {
      public:
        virtual ~Watch() = default;
    };

    virtual ~MainRunLoop() = default;

    // Runs `task` on the main thread soon; callable from any thread.
    virtual void post(std::function<void()> task) = 0;
    virtual bool isMainThread() const = 0;
    // Calls `onReadable` on the main thread whenever `fd` has data, until the watch is destroyed.
    // Called on the main thread.
    virtual std::unique_ptr<Watch> watchReadable(int fd, std::function<void()> onReadable) = 0;
};

// A poll(2) loop run by whichever thread calls run...(); that thread is its main thread.
class PollRunLoop final : public MainRunLoop {
  public:
    PollRunLoop();
    ~PollRunLoop() override;

    void post(std::function<void()> task) override;
    bool isMainThread() const override;
    std::unique_ptr<Watch> watchReadable(int fd, std::function<void()> onReadable) override;

    // Runs tasks and watches until `done` answers true (checked after every round) or the
    // timeout passes; answers whether `done` became true.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    void runFor(std::chrono::milliseconds duration);
    // Makes the calling thread the main thread without running (for set-up before running).
    void adoptCurrentThread();

  private:
    class FdWatch;
    void runOnce(std::chrono::milliseconds maxWait);
    void wake();

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    std::map<int, std::pair<int, std::function<void()>>> watches_;  // id -> (fd, callback)
    int nextWatchId_ = 1;
    int wakePipe_[2] = {-1, -1};
    std::thread::id mainThread_;
};

// A main executor that cannot watch file descriptors: for backends that need none.
class ExecutorRunLoop final : public MainRunLoop {
  public:
    explicit ExecutorRunLoop(std::shared_ptr<MainExecutor> executor)
        : executor_(std::move(executor)) {}
    void post(std::function<void()> task) override { executor_->post(std::move(task)); }
    bool isMainThread() const override { return executor_->isMainThread(); }
    std::unique_ptr<Watch> watchReadable(int, std::function<void()>) override {
        return std::make_unique<Watch>();
    }

  private:
    std::shared_ptr<MainExecutor> executor_;
};

}  // namespace dictova
