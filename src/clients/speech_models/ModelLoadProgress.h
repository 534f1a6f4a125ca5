#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/values/Progress.h"

namespace dictova {

// Seconds since `start`, for the load and transcription timings the clients log.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The progress of one model load, 100 units: 1 at the start, then 5 to 95 while the model
// folder grows towards its expected size, then 100. The folder is measured every 250 ms on a
// thread of its own; callers that join a running load add their callbacks and hear the rest.
// Reports are delivered one at a time, never after `finish`.
class ModelLoadProgress {
  public:
    static constexpr std::int64_t started = 1;
    static constexpr std::int64_t downloadStart = 5;
    static constexpr std::int64_t downloadEnd = 95;
    static constexpr std::int64_t finished = 100;
    static constexpr std::chrono::milliseconds pollInterval{250};

    explicit ModelLoadProgress(ProgressCallback callback);
    ~ModelLoadProgress();
    ModelLoadProgress(const ModelLoadProgress&) = delete;
    ModelLoadProgress& operator=(const ModelLoadProgress&) = delete;

    // Sets the completed units and tells every callback.
    void report(std::int64_t completed);
    // Adds the callback of a caller that waits for this load; it hears the current value
    // at once when the load has reported anything.
    void join(ProgressCallback callback);

    // Measures `folder` until the estimate reaches 95 or `stopPolling` is called. Without a
    // folder nothing is measured.
    void startPolling(std::optional<std::filesystem::path> folder, std::uint64_t expectedBytes);
    // Stops the measuring and waits for it; no estimate is reported afterwards.
    void stopPolling();

  private:
    void poll(std::stop_token stop, std::filesystem::path folder, std::uint64_t expectedBytes);

    std::mutex reportMutex_;  // one report at a time, in order
    Progress progress_{100, 0};
    std::vector<ProgressCallback> callbacks_;
    std::mutex waitMutex_;
    std::condition_variable_any wake_;
    std::jthread poller_;
};

}  // namespace dictova
