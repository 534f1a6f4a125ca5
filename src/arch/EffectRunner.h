// The worker threads of one store's effects, with their cancellation identifiers.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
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

    // What a body is given to stop by. While a copy of it lives (in an action the body
    // sent that still waits for the main thread, in a Send a client keeps), a finished
    // effect stays known, so that cancelling it still drops that action.
    using StopSource = std::shared_ptr<const std::stop_source>;

    // Starts `body` on a worker thread. An exception that escapes it is reported.
    void start(std::vector<CancelID> ids, std::function<void(const StopSource&)> body);
    void cancel(const CancelID& id);
    void cancelAll();
    // Bodies that have not returned yet, cancelled or not.
    std::size_t running() const;
    // Bodies that have not returned yet and are cancelled or not idle (idle: asleep
    // on a clock, waiting for a stream or for their cancellation).
    std::size_t busy() const;
    // Bodies that were cancelled and have not returned yet.
    std::size_t stopping() const;

  private:
    struct Task;
    void reapFinished();

    mutable std::mutex mutex_;
    std::list<std::shared_ptr<Task>> tasks_;
};

}  // namespace dictova::detail
