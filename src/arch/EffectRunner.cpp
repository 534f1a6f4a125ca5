#include "arch/EffectRunner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "arch/IdleWait.h"
#include "arch/IssueReporting.h"

namespace dictova::detail {

struct EffectRunner::Task {
    std::vector<CancelID> ids;
    std::shared_ptr<std::stop_source> source = std::make_shared<std::stop_source>();
    std::atomic<bool> finished = false;
    EffectActivity activity;
    std::thread thread;
};

EffectRunner::~EffectRunner() {
    cancelAll();
    std::list<std::shared_ptr<Task>> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    for (auto& task : tasks) {
        if (task->thread.joinable()) {
            task->thread.join();
        }
    }
}

void EffectRunner::start(std::vector<CancelID> ids, std::function<void(const StopSource&)> body) {
    auto task = std::make_shared<Task>();
    task->ids = std::move(ids);
    std::lock_guard lock(mutex_);
    reapFinished();
    // The thread sees the task only through its source, flag and activity: the runner
    // owns the task and joins the thread before letting it go.
    task->thread = std::thread([source = StopSource(task->source), finished = &task->finished,
                                activity = &task->activity, body = std::move(body)]() mutable {
        currentEffect = activity;
        {
            try {
                body(source);
            } catch (const std::exception& error) {
                reportIssue("An effect ended with an uncaught error", error.what());
            } catch (...) {
                reportIssue("An effect ended with an uncaught error");
            }
            source.reset();
        }
        finished->store(true);
    });
    tasks_.push_back(std::move(task));
}

void EffectRunner::cancel(const CancelID& id) {
    std::lock_guard lock(mutex_);
    for (auto& task : tasks_) {
        if (std::find(task->ids.begin(), task->ids.end(), id) != task->ids.end()) {
            task->source->request_stop();
        }
    }
}

void EffectRunner::cancelAll() {
    std::lock_guard lock(mutex_);
    for (auto& task : tasks_) {
        task->source->request_stop();
    }
}

std::size_t EffectRunner::running() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        tasks_.begin(), tasks_.end(), [](const auto& task) { return !task->finished.load(); }));
}

std::size_t EffectRunner::busy() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(tasks_.begin(), tasks_.end(), [](const auto& task) {
            // A cancelled effect is busy until it returns, idle or not.
            return !task->finished.load() &&
                   (!task->activity.isIdle() || task->source->stop_requested());
        }));
}

std::size_t EffectRunner::stopping() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        tasks_.begin(), tasks_.end(),
        [](const auto& task) { return !task->finished.load() && task->source->stop_requested(); }));
}

void EffectRunner::reapFinished() {
    for (auto it = tasks_.begin(); it != tasks_.end();) {
        Task& task = **it;
        if (task.finished.load() && task.thread.joinable()) {
            task.thread.join();
        }
        // A finished effect stays cancellable while an action it sent (or a Send it
        // handed to a client) still holds its token: cancelling must drop that too.
        if (task.finished.load() && task.source.use_count() == 1) {
            it = tasks_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace dictova::detail
