// Plays one decoded sound once on the sound server and tells when it has played to its end
// (the server drained the stream). Stopping silences it at once and never reports an end.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/PulseConnection.h"

struct pa_stream;
struct pa_operation;

namespace dictova {

class PulseFilePlayer {
  public:
    // Connects a corked stream for the sound to the default output; throws PulseError.
    static std::unique_ptr<PulseFilePlayer> create(std::shared_ptr<PulseConnection> connection,
                                                   const std::string& name, DecodedSound sound);
    ~PulseFilePlayer();
    PulseFilePlayer(const PulseFilePlayer&) = delete;
    PulseFilePlayer& operator=(const PulseFilePlayer&) = delete;

    // Runs once, on a thread of its own (never the sound server's loop, so it may drop the
    // last reference to this player), when the sound has played to its end or the stream
    // broke off. Set before play().
    void setOnFinished(std::function<void()> onFinished);
    // Starts the sound; a second call does nothing. Throws PulseError.
    void play();
    void stop();

    struct Callbacks;

  private:
    PulseFilePlayer() = default;

    void writeMore(std::size_t bytes);
    void finish();

    std::shared_ptr<PulseConnection> connection_;
    pa_stream* stream_ = nullptr;
    DecodedSound sound_;
    std::size_t written_ = 0;  // samples handed to the server so far
    bool draining_ = false;
    pa_operation* drain_ = nullptr;
    bool started_ = false;
    // The server has played out everything queued. A stream is fed while still corked, so a
    // recording without a frame drains before play(): its end is reported when play() comes.
    bool drained_ = false;
    std::atomic<bool> ended_ = false;  // finished or stopped: nothing more is reported
    std::mutex onFinishedMutex_;
    std::function<void()> onFinished_;
};

}  // namespace dictova
