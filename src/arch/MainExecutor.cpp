/*
 * Runs posted work and descriptor callbacks on whichever thread drives the loop, and holds the
 * process-wide executor. Posting queues the work under the mutex and then writes a byte to a pipe,
 * which ends a poll in progress; a round polls, serves the ready watches, then empties the queue.
 * Callbacks and work run with the mutex released, so they can post or add and drop watches. The
 * executor must outlive its watches, because each one erases its own entry on destruction.
 */
#include "arch/MainExecutor.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace dictova {

class ManualMainExecutor::FdWatch final : public MainExecutor::Watch {
  public:
    FdWatch(ManualMainExecutor& executor, int id) : executor_(executor), id_(id) {}
    ~FdWatch() override {
        std::lock_guard lock(executor_.mutex_);
        executor_.watches_.erase(id_);
    }

  private:
    ManualMainExecutor& executor_;
    int id_;
};

ManualMainExecutor::ManualMainExecutor() : mainThread_(std::this_thread::get_id()) {
    // Both ends are non-blocking: the drain loop in runOnce() stops once the pipe is empty, and a
    // write to a full one returns at once. Without a pipe the ends stay -1, which poll() ignores,
    // so work posted during a wait is picked up only when that wait times out or a watch fires.
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe_[0] = wakePipe_[1] = -1;
    }
}

ManualMainExecutor::~ManualMainExecutor() {
    for (int fd : wakePipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void ManualMainExecutor::post(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    wake();
}

void ManualMainExecutor::wake() {
    if (wakePipe_[1] >= 0) {
        const char byte = 1;
        // A failed write on a full pipe loses nothing, since the bytes already there keep it
        // readable.
        [[maybe_unused]] auto written = ::write(wakePipe_[1], &byte, 1);
    }
}

bool ManualMainExecutor::isMainThread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

void ManualMainExecutor::adoptCurrentThread() {
    std::lock_guard lock(mutex_);
    mainThread_ = std::this_thread::get_id();
}

std::unique_ptr<MainExecutor::Watch> ManualMainExecutor::watchReadable(
    int fd, std::function<void()> onReadable) {
    std::lock_guard lock(mutex_);
    const int id = nextWatchId_++;
    watches_.emplace(
        id, std::make_pair(fd, std::make_shared<std::function<void()>>(std::move(onReadable))));
    return std::make_unique<FdWatch>(*this, id);
}

ManualMainExecutor::Round ManualMainExecutor::runOnce(std::chrono::milliseconds maxWait) {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    bool hasWork = false;
    {
        std::lock_guard lock(mutex_);
        // A post after this snapshot but before poll() still cuts the wait short, because its byte
        // is left in the pipe.
        hasWork = !queue_.empty();
        fds.push_back({wakePipe_[0], POLLIN, 0});
        // Zero pairs with the pipe's slot so that both vectors share indexes; watch ids start at
        // 1.
        ids.push_back(0);
        for (const auto& [id, watch] : watches_) {
            fds.push_back({watch.first, POLLIN, 0});
            ids.push_back(id);
        }
    }
    ::poll(fds.data(), fds.size(), hasWork ? 0 : static_cast<int>(maxWait.count()));
    if (fds[0].revents & POLLIN) {
        char buffer[64];
        while (::read(wakePipe_[0], buffer, sizeof buffer) > 0) {
        }
    }
    Round round;
    for (std::size_t index = 1; index < fds.size(); ++index) {
        if ((fds[index].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        // Shared ownership keeps the function alive while it runs, even if it destroys its own
        // watch and so its map entry.
        std::shared_ptr<std::function<void()>> callback;
        {
            std::lock_guard lock(mutex_);
            auto found = watches_.find(ids[index]);
            if (found == watches_.end()) {
                continue;  // removed by an earlier callback of this round
            }
            callback = found->second.second;
        }
        (*callback)();
        ++round.served;
    }
    // Work posted by a callback or by other work runs in this same round, so work that keeps
    // reposting itself holds the round open.
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                return round;
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        ++round.ran;
    }
}

std::size_t ManualMainExecutor::runPending() {
    // Another round only after work ran: a descriptor that stays readable (one that
    // hung up) must not keep this from returning.
    std::size_t total = 0;
    // A callback that posts one item gives served 1 and ran 1, so a second round follows; if that
    // finds nothing, the total is 2.
    for (;;) {
        const Round round = runOnce(std::chrono::milliseconds(0));
        total += round.served + round.ran;
        if (round.ran == 0) {
            return total;
        }
    }
}

bool ManualMainExecutor::hasPending() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

bool ManualMainExecutor::runUntil(const std::function<bool()>& done,
                                  std::chrono::milliseconds timeout) {
    adoptCurrentThread();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Only whole milliseconds count: 0.6 ms left becomes 0 and ends the loop. A zero timeout
        // therefore runs no round and just asks `done`.
        if (left.count() <= 0) {
            return done();
        }
        // The 20 ms cap gets `done` asked again even when what it checks changes without a post:
        // with 50 ms left, this waits at most 20.
        runOnce(std::min(left, std::chrono::milliseconds(20)));
    }
    return true;
}

void ManualMainExecutor::runFor(std::chrono::milliseconds duration) {
    runUntil([] { return false; }, duration);
}

namespace {
std::mutex executorMutex;
std::shared_ptr<MainExecutor>& installedExecutor() {
    static std::shared_ptr<MainExecutor> executor;
    return executor;
}
}  // namespace

std::shared_ptr<MainExecutor> mainExecutor() {
    std::lock_guard lock(executorMutex);
    auto& executor = installedExecutor();
    // Also reached after a null executor was installed or restored. Creating it under the lock
    // gives simultaneous first callers the same one.
    if (!executor) {
        executor = std::make_shared<ManualMainExecutor>();
    }
    return executor;
}

void setMainExecutor(std::shared_ptr<MainExecutor> executor) {
    std::lock_guard lock(executorMutex);
    installedExecutor() = std::move(executor);
}

ScopedMainExecutor::ScopedMainExecutor(std::shared_ptr<MainExecutor> executor) {
    std::lock_guard lock(executorMutex);
    previous_ = std::exchange(installedExecutor(), std::move(executor));
}

ScopedMainExecutor::~ScopedMainExecutor() {
    std::lock_guard lock(executorMutex);
    installedExecutor() = std::move(previous_);
}

}  // namespace dictova
