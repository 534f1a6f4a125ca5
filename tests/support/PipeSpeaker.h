// A voice for the sound server's pipe source: a thread writes the pipe in real time, in 20 ms
// chunks, silence unless the test gave it something to say. A pipe source records only what
// is written, so without a steady stream a recorder would hear nothing at all, not silence.
// While nobody records, the source does not read the pipe: chunks that do not fit are dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "support/PulseAudioServer.h"

namespace dictova::testing {

class PipeSpeaker {
  public:
    // The pipe must be mono; its rate is taken from the server's options.
    explicit PipeSpeaker(PulseAudioServer& server);
    ~PipeSpeaker();
    PipeSpeaker(const PipeSpeaker&) = delete;
    PipeSpeaker& operator=(const PipeSpeaker&) = delete;

    // Queues the samples behind what is still to be said.
    void say(const std::vector<float>& samples);
    // Everything queued has gone into the pipe; false after the timeout.
    bool waitUntilSaid(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // False once a write failed (the server went away).
    bool healthy() const { return healthy_; }

  private:
    void run();

    PulseAudioServer& server_;
    std::size_t chunkFrames_;
    std::mutex mutex_;
    std::condition_variable said_;
    std::deque<float> queue_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> healthy_{true};
    std::thread thread_;
};

// 16-bit PCM mono WAV file as float samples (the festival test speech).
std::vector<float> readWavSamples(const std::filesystem::path& file);

}  // namespace dictova::testing
