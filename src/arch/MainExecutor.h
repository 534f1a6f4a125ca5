// The main thread, as the state-management layer sees it: reducers, views and
// change callbacks run there, everything else posts work to it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace dictova {

class MainExecutor {
  public:
    virtual ~MainExecutor() = default;
    // Runs `work` on the main thread later, in the order posted. Callable from any thread.
    virtual void post(std::function<void()> work) = 0;
    virtual bool isMainThread() const = 0;
};

// A queue that runs only when asked to: the main thread of tests.
class ManualMainExecutor final : public MainExecutor {
  public:
    // The thread that creates the executor is its main thread.
    ManualMainExecutor();

    void post(std::function<void()> work) override;
    bool isMainThread() const override;

    // Runs queued work, including work queued meanwhile, until the queue is empty;
    // returns how many items ran.
    std::size_t runPending();
    bool hasPending() const;

  private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::thread::id mainThread_;
};

// The process-wide main executor. The application installs the Qt event loop at
// start-up; until something is installed it is a ManualMainExecutor whose main
// thread is the first thread that asks.
std::shared_ptr<MainExecutor> mainExecutor();
void setMainExecutor(std::shared_ptr<MainExecutor> executor);

}  // namespace dictova
