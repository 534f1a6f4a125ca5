#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "arch/AsyncStream.h"
#include "arch/Clock.h"
#include "clients/local_streaming/LocalStreamingEngine.h"
#include "clients/local_streaming/LocalStreamingEvent.h"
#include "clients/local_streaming/LocalStreamingResampler.h"
#include "core/audio/AudioBuffer.h"

namespace dictova {

// One local streaming run. While the recorder runs, its buffers are converted to 16 kHz mono
// and collected on a feeding thread; the loop transcribes the collected audio from the end of
// the settled text whenever more than a second is new, and settles every segment but the
// newest two. The hub creates one per run, runs start() on a task of its own, and on stop takes
// the instant text and the tail context.
class LocalStreamingCoordinator {
  public:
    static constexpr int sampleRate = 16000;
    // The newest segments of a pass may still change with more audio, so they are never settled.
    static constexpr std::size_t requiredSegmentsForConfirmation = 2;
    // A tail of at most this many samples (0.3 s) after the settled end is not worth a pass.
    static constexpr std::size_t shortestTailSamples = 4800;
    static constexpr float preRollSeconds = 1.0f;

    LocalStreamingCoordinator(LocalStreamingEngine engine, std::shared_ptr<Clock> clock);
    // Stops the feeding thread and waits for it.
    ~LocalStreamingCoordinator();
    LocalStreamingCoordinator(const LocalStreamingCoordinator&) = delete;
    LocalStreamingCoordinator& operator=(const LocalStreamingCoordinator&) = delete;

    // Starts feeding `buffers` (in `format`) and runs passes on the calling thread until stop()
    // or a stop request on `stop`; then finishes `events`. A failing pass sends an error event
    // first; a stopped one sends nothing.
    void start(std::shared_ptr<AsyncStream<AudioBuffer>> buffers, const AudioFormat& format,
               const WhisperDecodingOptions& options,
               std::shared_ptr<AsyncStream<LocalStreamingEvent>> events, std::stop_token stop = {});

    // The two halves of start(). prepare() resets the run and starts feeding, so a caller that
    // runs the loop on another task can stop the run at once without losing buffers.
    void prepare(std::shared_ptr<AsyncStream<AudioBuffer>> buffers, const AudioFormat& format);
    void runLoop(const WhisperDecodingOptions& options,
                 std::shared_ptr<AsyncStream<LocalStreamingEvent>> events, std::stop_token stop);

    // Ends the loop after its current pass; the text known so far, or none when it is blank.
    // Buffers keep being collected until their stream ends.
    std::optional<std::string> stop();

    // Waits until the buffer stream has ended and every buffer is collected. The caller stops
    // the recorder first, or this waits for it.
    void waitForBuffers();

    // The audio after the last settled end with up to a second before it, or none when less
    // than 0.3 s is left after that end.
    std::optional<TailContext> makeTailContext(const WhisperDecodingOptions& options) const;

    // One pass: waits 100 ms when a second or less of new audio is there, else transcribes.
    // Throws what the engine throws.
    void runStreamingLoop(const WhisperDecodingOptions& options,
                          AsyncStream<LocalStreamingEvent>& events, std::stop_token stop = {});

    // How many 16 kHz samples the run has collected.
    std::size_t collectedSampleCount() const;

    // Converts one buffer and adds it to the collected audio; returns the converted samples.
    std::vector<float> appendConvertedSamples(const AudioBuffer& buffer);

  private:
    void feed(std::stop_token stop, std::shared_ptr<AsyncStream<AudioBuffer>> buffers);

    const LocalStreamingEngine engine_;
    const std::shared_ptr<Clock> clock_;

    // Only the feeding thread converts, but tests may feed by hand; the resampler's state must
    // see buffers one at a time.
    std::mutex converterMutex_;
    std::unique_ptr<LocalStreamingResampler> converter_;
    bool passThrough_ = true;

    mutable std::mutex mutex_;
    std::vector<float> accumulatedSamples_;
    std::size_t lastTranscribedSampleCount_ = 0;
    bool isRunning_ = false;
    std::vector<WhisperSegment> confirmedSegments_;
    std::vector<WhisperSegment> unconfirmedSegments_;
    float lastConfirmedSegmentEndSeconds_ = 0;

    // Declared last: destroyed (stopped and joined) before what it touches.
    std::mutex feederMutex_;
    std::jthread feeder_;
};

}  // namespace dictova
