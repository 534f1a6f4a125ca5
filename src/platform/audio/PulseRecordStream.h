// Records one source in float32 at the rate and channel count given, and hands the samples
// over in chunks of exactly `chunkFrames` frames, on the connection's main loop thread.
#pragma once

#include <pulse/channelmap.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/PulseConnection.h"

struct pa_stream;

namespace dictova {

class PulseRecordStream {
  public:
    // Interleaved samples, frames × channels of them. `isTail` marks the rest shorter than a
    // chunk that stop() hands over last.
    using Handler = std::function<void(std::span<const float> interleaved, bool isTail)>;
    // Told once, with the server's reason, when the stream ends while it records (the sound
    // server stopped or crashed, the source went away); never after stop().
    using LostHandler = std::function<void(const std::string& reason)>;

    struct Format {
        std::uint32_t rate = 48000;
        std::uint8_t channels = 1;
        std::optional<pa_channel_map> channelMap;  // the source's own, so nothing is remixed
    };

    // Connects the stream and waits until it records; throws PulseError.
    static std::unique_ptr<PulseRecordStream> start(std::shared_ptr<PulseConnection> connection,
                                                    const std::string& source, Format format,
                                                    std::size_t chunkFrames, Handler handler,
                                                    LostHandler onLost = {});
    ~PulseRecordStream();  // stop()
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    // Takes what the server already sent, hands over the tail and disconnects. The handler is
    // not called after this returns. Safe to call twice.
    void stop();

  private:
    PulseRecordStream() = default;
    static void onReadable(pa_stream* stream, std::size_t bytes, void* userdata);
    static void onStateChanged(pa_stream* stream, void* userdata);
    void drainLocked();

    std::shared_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    Handler handler_;
    LostHandler onLost_;
    bool recording_ = false;  // connected and not yet lost or stopped
    std::size_t chunkSamples_ = 0;
    std::vector<float> pending_;
    bool stopped_ = false;
};

}  // namespace dictova
