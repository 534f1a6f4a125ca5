#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "arch/AsyncStream.h"
#include "arch/Clock.h"
#include "clients/local_streaming/LocalStreamingCoordinator.h"

namespace dictova {

// Keeps the one local streaming run of the program: its coordinator and the task that runs the
// coordinator's loop. The transcription hub loads the model and hands the engine in; everything
// after that lives here. A new start stops the run before it, whose text then goes nowhere.
class LocalStreamingRunner {
  public:
    explicit LocalStreamingRunner(std::shared_ptr<Clock> clock);
    // Cancels a run that is still going.
    ~LocalStreamingRunner();
    LocalStreamingRunner(const LocalStreamingRunner&) = delete;
    LocalStreamingRunner& operator=(const LocalStreamingRunner&) = delete;

    // Starts a run on `buffers`; the events end when the run ends. None, and the run before
    // left alone, when `stop` was requested: that run may be a later start's.
    std::shared_ptr<AsyncStream<LocalStreamingEvent>> start(
        LocalStreamingEngine engine, const WhisperDecodingOptions& options,
        std::shared_ptr<AsyncStream<AudioBuffer>> buffers, const AudioFormat& format,
        std::stop_token stop = {});

    // Ends the run: the text known so far and the tail for the final pass. Waits for the buffer
    // stream to end, so the recorder is stopped first. Nothing at all without a run.
    LocalStreamingStopResult stop(const WhisperDecodingOptions& options);

    // Ends the run, if any, without waiting for its buffers; its text goes nowhere. Leaves it
    // and answers false when `stop` was requested.
    bool cancel(std::stop_token stop = {});

    bool hasRun() const;

  private:
    void cancelLocked();

    const std::shared_ptr<Clock> clock_;
    mutable std::mutex mutex_;
    std::shared_ptr<LocalStreamingCoordinator> coordinator_;
    std::jthread streamingTask_;
};

}  // namespace dictova
