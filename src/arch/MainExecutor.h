// The main thread, as the state-management layer sees it: reducers, views, change
// callbacks and key handlers run there, everything else posts work to it.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace dictova {

class MainExecutor {
  public:
    // Keeps a descriptor watched while it lives.
    class Watch {
      public:
        virtual ~Watch() = default;
    };

    virtual ~MainExecutor() = default;
    // Runs `work` on the main thread later, in the order posted. Callable from any thread.
    virtual void post(std::function<void()> work) = 0;
    virtual bool isMainThread() const = 0;
    // Calls `onReadable` on the main thread whenever `fd` has data (or hung up), until
    // the watch is destroyed. Called on the main thread; the watch is destroyed there too.
    [[nodiscard]] virtual std::unique_ptr<Watch> watchReadable(
        int fd, std::function<void()> onReadable) = 0;
};

// A main thread that runs only when asked to: the main thread of tests and of
// programs without an event loop of their own. The thread that creates it is its
// main thread until another one runs it with runUntil().
class ManualMainExecutor final : public MainExecutor {
  public:
    ManualMainExecutor();
    ~ManualMainExecutor() override;
    ManualMainExecutor(const ManualMainExecutor&) = delete;
    ManualMainExecutor& operator=(const ManualMainExecutor&) = delete;

    void post(std::function<void()> work) override;
    bool isMainThread() const override;
    std::unique_ptr<Watch> watchReadable(int fd, std::function<void()> onReadable) override;

    // Serves the watched descriptors that are readable now and runs queued work,
    // including work queued meanwhile, until nothing is left; never blocks. Returns
    // how many items ran.
    std::size_t runPending();
    bool hasPending() const;

    // Makes the calling thread the main thread and runs work and watches as they come
    // until `done` answers true (asked after every round) or `timeout` passed;
    // answers whether `done` became true.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    void runFor(std::chrono::milliseconds duration);
    // Makes the calling thread the main thread without running anything.
    void adoptCurrentThread();

  private:
    class FdWatch;
    struct Round {
        std::size_t served = 0;  // watch callbacks
        std::size_t ran = 0;     // queued work
    };
    // Waits up to `maxWait` for work or a readable descriptor, then serves what is ready.
    Round runOnce(std::chrono::milliseconds maxWait);
    void wake();

    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    // id -> (descriptor, callback)
    std::map<int, std::pair<int, std::shared_ptr<std::function<void()>>>> watches_;
    int nextWatchId_ = 1;
    int wakePipe_[2] = {-1, -1};
    std::thread::id mainThread_;
};

// The process-wide main executor. The application installs the Qt event loop at
// start-up; until something is installed it is a ManualMainExecutor whose main
// thread is the first thread that asks.
std::shared_ptr<MainExecutor> mainExecutor();
void setMainExecutor(std::shared_ptr<MainExecutor> executor);

// Makes `executor` the process-wide main executor while it lives and puts the
// previous one back at its end (a TestStore and test fixtures hold one). Nested
// overrides must end in the reverse order of their start.
class ScopedMainExecutor {
  public:
    explicit ScopedMainExecutor(std::shared_ptr<MainExecutor> executor);
    ~ScopedMainExecutor();
    ScopedMainExecutor(const ScopedMainExecutor&) = delete;
    ScopedMainExecutor& operator=(const ScopedMainExecutor&) = delete;

  private:
    std::shared_ptr<MainExecutor> previous_;
};

}  // namespace dictova
