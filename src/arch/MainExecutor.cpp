#include "arch/MainExecutor.h"

namespace dictova {

ManualMainExecutor::ManualMainExecutor() : mainThread_(std::this_thread::get_id()) {}

void ManualMainExecutor::post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

bool ManualMainExecutor::isMainThread() const {
    return std::this_thread::get_id() == mainThread_;
}

std::size_t ManualMainExecutor::runPending() {
    std::size_t count = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                return count;
            }
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        ++count;
    }
}

bool ManualMainExecutor::hasPending() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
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
    if (!executor) {
        executor = std::make_shared<ManualMainExecutor>();
    }
    return executor;
}

void setMainExecutor(std::shared_ptr<MainExecutor> executor) {
    std::lock_guard lock(executorMutex);
    installedExecutor() = std::move(executor);
}

}  // namespace dictova
