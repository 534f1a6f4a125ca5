// One playback stream for one short sound. play() starts it over from the beginning (flush,
// write, uncork); stop() silences it (cork, flush). Neither waits for the server.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/audio/PulseConnection.h"

struct pa_stream;

namespace dictova {

class PulsePlaybackStream {
  public:
    // Connects a corked float32 stream to the default output; throws PulseError.
    static std::unique_ptr<PulsePlaybackStream> create(std::shared_ptr<PulseConnection> connection,
                                                       const std::string& name, std::uint32_t rate,
                                                       std::uint32_t channels);
    ~PulsePlaybackStream();
    PulsePlaybackStream(const PulsePlaybackStream&) = delete;
    PulsePlaybackStream& operator=(const PulsePlaybackStream&) = delete;

    // False when the stream or its connection has failed; a new one is needed then.
    bool isReady() const;
    // Interleaved samples at the stream's rate and channel count; throws PulseError.
    void play(std::span<const float> interleaved);
    void stop();

  private:
    PulsePlaybackStream() = default;

    std::shared_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
};

}  // namespace dictova
