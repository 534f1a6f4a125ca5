// Plays recordings on the sound server: the file is read whole with libsndfile and played
// through a playback stream of its own, which reports the end once the server has drained it.
#pragma once

#include <memory>
#include <string>

#include "clients/audio_player/AudioPlayerClient.h"

namespace dictova {

class AudioPlayerClientLive {
  public:
    struct Options {
        // As in PULSE_SERVER; empty for the user's sound server.
        std::string soundServer;
    };

    explicit AudioPlayerClientLive(Options options = {});
    ~AudioPlayerClientLive();
    AudioPlayerClientLive(const AudioPlayerClientLive&) = delete;
    AudioPlayerClientLive& operator=(const AudioPlayerClientLive&) = delete;

    // The record bound to this object; its operation keeps the connection alive.
    AudioPlayerClient client() const;

    class Connection;

  private:
    std::shared_ptr<Connection> connection_;
};

}  // namespace dictova
