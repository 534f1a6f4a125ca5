/*
 * Runs descriptor callbacks and queued tasks on one thread by looping over poll(2). Tasks may be
 * queued from other threads, and a byte written to a pipe ends a poll that is already waiting.
 * Each round snapshots the watches under the mutex, then polls and runs the ready callbacks, then
 * the tasks, with the mutex released, so both may post or add and drop watches.
 */
#include "clients/key_event_monitor/MainRunLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <vector>

namespace dictova {

class PollRunLoop::FdWatch final : public MainRunLoop::Watch {
  public:
    FdWatch(PollRunLoop& loop, int id) : loop_(loop), id_(id) {}
    ~FdWatch() override {
        std::lock_guard lock(loop_.mutex_);
        loop_.watches_.erase(id_);
    }

  private:
    // Held by reference, so the loop must outlive its watches: the destructor locks its mutex.
    PollRunLoop& loop_;
    int id_;
};

PollRunLoop::PollRunLoop() : mainThread_(std::this_thread::get_id()) {
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe_[0] = wakePipe_[1] = -1;
    }
}

PollRunLoop::~PollRunLoop() {
    for (int fd : wakePipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void PollRunLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake();
}

void PollRunLoop::wake() {
    if (wakePipe_[1] >= 0) {
        const char byte = 1;
        // A full pipe makes this non-blocking write fail, which loses nothing: the unread bytes
        // already wake the poll.
        [[maybe_unused]] auto written = ::write(wakePipe_[1], &byte, 1);
    }
}

bool PollRunLoop::isMainThread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

void PollRunLoop::adoptCurrentThread() {
    std::lock_guard lock(mutex_);
    mainThread_ = std::this_thread::get_id();
}

std::unique_ptr<MainRunLoop::Watch> PollRunLoop::watchReadable(int fd,
                                                               std::function<void()> onReadable) {
    std::lock_guard lock(mutex_);
    const int id = nextWatchId_++;
    watches_.emplace(id, std::make_pair(fd, std::move(onReadable)));
    return std::make_unique<FdWatch>(*this, id);
}

void PollRunLoop::runOnce(std::chrono::milliseconds maxWait) {
    std::vector<pollfd> fds;
    std::vector<int> ids;
    bool hasTasks = false;
    {
        std::lock_guard lock(mutex_);
        hasTasks = !tasks_.empty();
        fds.push_back({wakePipe_[0], POLLIN, 0});
        // Placeholder that keeps ids aligned with fds; real watch ids start at 1.
        ids.push_back(0);
        for (const auto& [id, watch] : watches_) {
            fds.push_back({watch.first, POLLIN, 0});
            ids.push_back(id);
        }
    }
    ::poll(fds.data(), fds.size(), hasTasks ? 0 : static_cast<int>(maxWait.count()));
    if (fds[0].revents & POLLIN) {
        char buffer[64];
        // Drains every pending wake byte, ending when the non-blocking read finds the pipe empty;
        // leftovers would make the next poll return at once.
        while (::read(wakePipe_[0], buffer, sizeof buffer) > 0) {
        }
    }
    for (std::size_t index = 1; index < fds.size(); ++index) {
        if ((fds[index].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        std::function<void()> callback;
        {
            std::lock_guard lock(mutex_);
            auto found = watches_.find(ids[index]);
            // A callback earlier in this round may have destroyed this watch.
            if (found == watches_.end()) {
                continue;
            }
            // Copied so that the callback can destroy its own watch while running.
            callback = found->second.second;
        }
        callback();
    }
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        // Tasks posted while this batch runs wait for the next round, which then polls with a zero
        // timeout.
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) {
        task();
    }
}

bool PollRunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    adoptCurrentThread();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return done();
        }
        // Caps an idle wait so that done is checked again soon: with 50 ms left, the waits are
        // about 20, 20 and 10 ms.
        runOnce(std::min(left, std::chrono::milliseconds(20)));
    }
    return true;
}

void PollRunLoop::runFor(std::chrono::milliseconds duration) {
    runUntil([] { return false; }, duration);
}

}  // namespace dictova
