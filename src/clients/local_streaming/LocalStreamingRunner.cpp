/*
 * Owns at most one streaming run at a time and serialises starting, stopping and cancelling it
 * under one mutex. start() ends the run before, begins feeding and moves the loop to a thread;
 * stop() collects the text and tail before tearing the run down. The mutex stays held through the
 * joins and the wait for buffers, so other calls, hasRun() included, block until those finish.
 */
#include "clients/local_streaming/LocalStreamingRunner.h"

#include <utility>

#include "core/log/DictovaLog.h"
#include "core/rules/Graphemes.h"

namespace dictova {

LocalStreamingRunner::LocalStreamingRunner(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)) {}

LocalStreamingRunner::~LocalStreamingRunner() {
    std::lock_guard lock(mutex_);
    cancelLocked();
}

// The caller holds mutex_. The task's function keeps its own reference to the coordinator, so the
// task is joined before the reset below.
void LocalStreamingRunner::cancelLocked() {
    if (streamingTask_.joinable()) {
        streamingTask_.request_stop();
        streamingTask_.join();
    }
    streamingTask_ = std::jthread();
    // Dropping the coordinator stops its feeding thread too.
    coordinator_.reset();
}

std::shared_ptr<AsyncStream<LocalStreamingEvent>> LocalStreamingRunner::start(
    LocalStreamingEngine engine, const WhisperDecodingOptions& options,
    std::shared_ptr<AsyncStream<AudioBuffer>> buffers, const AudioFormat& format,
    std::stop_token stop) {
    std::lock_guard lock(mutex_);
    if (stop.stop_requested()) {
        return nullptr;
    }
    // Tells the old loop to end before the join in cancelLocked() waits for it.
    if (coordinator_) {
        coordinator_->stop();
    }
    cancelLocked();
    coordinator_ = std::make_shared<LocalStreamingCoordinator>(std::move(engine), clock_);
    auto events = std::make_shared<AsyncStream<LocalStreamingEvent>>();
    // Feeding starts here rather than on the task, so a stop that comes before the task runs
    // still finds the buffers.
    coordinator_->prepare(std::move(buffers), format);
    streamingTask_ =
        std::jthread([coordinator = coordinator_, options, events](std::stop_token stop) {
            coordinator->runLoop(options, events, stop);
        });
    return events;
}

LocalStreamingStopResult LocalStreamingRunner::stop(const WhisperDecodingOptions& options) {
    std::lock_guard lock(mutex_);
    if (!coordinator_) {
        return {};
    }
    LocalStreamingStopResult result;
    result.instantText = coordinator_->stop();
    // Buffers that come after the stop request still belong to the recording's tail.
    coordinator_->waitForBuffers();
    // Taken after the wait, so late buffers are included, and before cancelLocked(), which drops
    // the coordinator holding them.
    result.tailContext = coordinator_->makeTailContext(options);
    cancelLocked();
    DictovaLog::transcription().notice(
        "Local streaming stopped, instantText=%ld chars, hasTail=%s",
        static_cast<long>(result.instantText ? text::characterCount(*result.instantText) : 0),
        std::string(result.tailContext ? "true" : "false"));
    return result;
}

bool LocalStreamingRunner::cancel(std::stop_token stop) {
    std::lock_guard lock(mutex_);
    if (stop.stop_requested()) {
        return false;
    }
    if (coordinator_) {
        coordinator_->stop();
    }
    cancelLocked();
    return true;
}

bool LocalStreamingRunner::hasRun() const {
    std::lock_guard lock(mutex_);
    return coordinator_ != nullptr;
}

}  // namespace dictova
