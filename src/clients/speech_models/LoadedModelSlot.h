#pragma once

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "clients/speech_models/ModelLoadProgress.h"

namespace dictova {

// The one loaded model of a speech client and the load that may be under way. Loads run
// outside the lock, one at a time: a caller asking for the variant being loaded joins that
// load (and hears its progress) instead of downloading again; a caller asking for another
// variant waits for it to end first. The engine is handed out by reference count, so a
// recognition keeps its model even when it is unloaded meanwhile.
template <class Variant, class Engine>
class LoadedModelSlot {
  public:
    using Install = std::function<void(std::shared_ptr<Engine>)>;
    // Loads the variant, reporting on `progress`; calls `install` with the engine once it is
    // ready, before its final report.
    using Loader = std::function<void(ModelLoadProgress& progress, const Install& install)>;

    // The loaded engine, whatever its variant.
    std::shared_ptr<Engine> engine() const {
        std::lock_guard lock(mutex_);
        return engine_;
    }

    bool isLoaded(Variant variant) const {
        std::lock_guard lock(mutex_);
        return current_ == variant && engine_;
    }

    // Returns at once when the variant is loaded. Releases a model of another variant before
    // loading; the remembered variant changes only when a load succeeds.
    void ensure(Variant variant, const ProgressCallback& onProgress, const Loader& loader) {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (current_ == variant && engine_)
                return;
            if (!loading_)
                break;
            const auto running = loading_;
            const bool same = running->variant == variant;
            if (same)
                running->progress.join(onProgress);
            lock.unlock();
            running->done.wait();
            if (same) {
                running->done.get();  // its failure is ours
                return;
            }
            lock.lock();
        }
        if (current_ != variant)
            engine_.reset();
        const auto load = std::make_shared<Load>(variant, onProgress);
        loading_ = load;
        lock.unlock();

        try {
            loader(load->progress, [this, variant](std::shared_ptr<Engine> engine) {
                std::lock_guard installLock(mutex_);
                engine_ = std::move(engine);
                current_ = variant;
            });
        } catch (...) {
            end(*load, std::current_exception());
            throw;
        }
        end(*load, nullptr);
    }

    // Drops the loaded engine; forgets the variant when it is `variant`.
    void unload(Variant variant) {
        std::lock_guard lock(mutex_);
        engine_.reset();
        if (current_ == variant)
            current_.reset();
    }

  private:
    struct Load {
        Load(Variant variant, const ProgressCallback& callback)
            : variant(variant), progress(callback), done(promise.get_future().share()) {}
        Variant variant;
        ModelLoadProgress progress;
        std::promise<void> promise;
        std::shared_future<void> done;
    };

    void end(Load& load, std::exception_ptr failure) {
        {
            std::lock_guard lock(mutex_);
            loading_.reset();
        }
        if (failure)
            load.promise.set_exception(failure);
        else
            load.promise.set_value();
    }

    mutable std::mutex mutex_;
    std::shared_ptr<Engine> engine_;
    std::optional<Variant> current_;
    std::shared_ptr<Load> loading_;
};

}  // namespace dictova
