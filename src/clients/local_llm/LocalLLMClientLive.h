#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "arch/Clock.h"
#include "clients/local_llm/LocalLLMClient.h"
#include "clients/local_llm/LocalLLMContext.h"

namespace dictova {

// The one object behind the live LocalLLMClient. It keeps whether a model is loaded (and which)
// under a lock, so the main thread can ask without waiting for a generation, and unloads the
// model after `idleTimeout` without a load, an enhancement or an unload.
class LocalLLMClientLive : public std::enable_shared_from_this<LocalLLMClientLive> {
  public:
    struct Options {
        LocalLLMContext::Options context;
        std::chrono::nanoseconds idleTimeout = std::chrono::seconds(1200);
        // The idle timer sleeps on this clock; a continuous clock when none is given.
        std::shared_ptr<Clock> clock;
    };

    static std::shared_ptr<LocalLLMClientLive> make();
    static std::shared_ptr<LocalLLMClientLive> make(Options options);
    ~LocalLLMClientLive();
    LocalLLMClientLive(const LocalLLMClientLive&) = delete;
    LocalLLMClientLive& operator=(const LocalLLMClientLive&) = delete;

    void loadModel(const std::string& path);
    std::string enhance(const std::string& text, const std::string& systemPrompt);
    void unloadModel();
    bool isModelLoaded() const;
    std::optional<std::string> loadedModelPath() const;
    std::optional<std::string> modelDescription();

    // A record bound to this object.
    LocalLLMClient client();
    // A record bound to a new object with the default options.
    static LocalLLMClient liveValue();

  private:
    explicit LocalLLMClientLive(Options options);

    // Replaces the pending idle unload; both need `lock_` held.
    void cancelIdleTimerLocked();
    void scheduleIdleUnloadLocked();
    void idleTimeoutReached(const std::stop_source& timer);

    Options options_;
    LocalLLMContext context_;
    mutable std::mutex lock_;
    bool isLoaded_ = false;
    std::optional<std::string> loadedPath_;
    std::optional<std::stop_source> idleTimer_;
};

}  // namespace dictova
