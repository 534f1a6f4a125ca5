// The worker threads of one store's effects, with their cancellation identifiers.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "arch/Effect.h"

namespace dictova::detail {

class EffectRunner {
  public:
    EffectRunner() = default;
    // Cancels whatever still runs and waits for it to return.
    ~EffectRunner();
    EffectRunner(const EffectRunner&) = delete;
    EffectRunner& operator=(const EffectRunner&) = delete;

    // Starts `body` on a worker thread. An exception that escapes it is reported.
    void start(std::vector<CancelID> ids, std::function<void(const CancelToken&)> body);
    void cancel(const CancelID& id);
    void cancelAll();
    // Bodies that have not returned yet, cancelled or not.
    std::size_t running() const;

  private:
    struct Task;
    void reapFinished();

    mutable std::mutex mutex_;
    std::list<std::shared_ptr<Task>> tasks_;
};

}  // namespace dictova::detail
