/*
 * Passes one unit count to a list of callbacks and, on a background thread, estimates that count
 * from the size of a growing folder. The count and the list share reportMutex_, which stays locked
 * while callbacks run, so a callback must not call report() or join() on the same object.
 */
#include "clients/speech_models/ModelLoadProgress.h"

#include <algorithm>
#include <utility>

#include "clients/speech_models/SpeechModelCache.h"

namespace dictova {

ModelLoadProgress::ModelLoadProgress(ProgressCallback callback) {
    if (callback)
        callbacks_.push_back(std::move(callback));
}

ModelLoadProgress::~ModelLoadProgress() {
    stopPolling();
}

void ModelLoadProgress::report(std::int64_t completed) {
    std::lock_guard lock(reportMutex_);
    progress_.completedUnitCount = completed;
    for (const auto& callback : callbacks_)
        callback(progress_);
}

void ModelLoadProgress::join(ProgressCallback callback) {
    if (!callback)
        return;
    std::lock_guard lock(reportMutex_);
    // Catching up and being added happen under one lock, so no report can slip between them.
    if (progress_.completedUnitCount > 0)
        callback(progress_);
    callbacks_.push_back(std::move(callback));
}

void ModelLoadProgress::startPolling(std::optional<std::filesystem::path> folder,
                                     std::uint64_t expectedBytes) {
    if (!folder)
        return;
    poller_ = std::jthread([this, folder = std::move(*folder), expectedBytes](
                               std::stop_token stop) { poll(stop, folder, expectedBytes); });
}

void ModelLoadProgress::stopPolling() {
    // True when polling never began or was already stopped, which lets the destructor follow an
    // explicit stop.
    if (!poller_.joinable())
        return;
    poller_.request_stop();
    poller_.join();
}

void ModelLoadProgress::poll(std::stop_token stop, std::filesystem::path folder,
                             std::uint64_t expectedBytes) {
    std::int64_t completed = 0;
    while (completed < downloadEnd) {
        {
            std::unique_lock lock(waitMutex_);
            // The predicate is never true, so only the interval or a stop request ends the wait.
            wake_.wait_for(lock, stop, pollInterval, [] { return false; });
        }
        if (stop.stop_requested())
            return;
        if (const auto bytes = SpeechModelCache::directorySize(folder)) {
            // An expected size of zero counts as complete, which avoids dividing by it. With 300
            // of 1200 bytes the ratio is 0.25 and the count 5 + 22 = 27; anything short of the
            // full size truncates to 94 at most, so polling continues.
            const double ratio = expectedBytes == 0
                                     ? 1.0
                                     : std::min(1.0, static_cast<double>(*bytes) /
                                                         static_cast<double>(expectedBytes));
            completed = ratio >= 1.0
                            ? downloadEnd
                            : downloadStart +
                                  static_cast<std::int64_t>((downloadEnd - downloadStart) * ratio);
            // The load may have ended while the folder was measured; its 100 is the last
            // word, so nothing is reported once a stop was asked for.
            std::lock_guard lock(reportMutex_);
            if (stop.stop_requested())
                return;
            progress_.completedUnitCount = completed;
            for (const auto& callback : callbacks_)
                callback(progress_);
        }
    }
}

}  // namespace dictova
