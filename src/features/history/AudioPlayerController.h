// Follows one playback for the history feature: it holds the player, hears when the sound has
// played to its end, and lets the playback effect wait for that end. The state and the
// effect share one controller per playback, so an effect can only ever hear of its own.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

#include "arch/IdleWait.h"
#include "clients/audio_player/AudioPlayerClient.h"

namespace dictova {

class AudioPlayerController {
  public:
    AudioPlayerController() = default;
    AudioPlayerController(const AudioPlayerController&) = delete;
    AudioPlayerController& operator=(const AudioPlayerController&) = delete;

    std::shared_ptr<AudioPlayer> player() const;
    void setPlayer(std::shared_ptr<AudioPlayer> player);

    // The player's delegate: the sound played to its end. Drops the player at once, on the
    // calling thread, and wakes the waiting effect. Ignored after stop().
    void audioPlayerDidFinishPlaying();

    // Stops the player (when there is one) and drops it. The waiting effect then ends without
    // reporting an end, since the user asked for the stop.
    void stop();

    // Waits until the sound has played to its end (true), or until stop() or `cancel` ends
    // the wait (false).
    bool waitUntilFinished(const std::stop_token& cancel);

  private:
    enum class Phase { playing, finished, stopped };

    void wake();  // with the mutex held

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::shared_ptr<AudioPlayer> player_;
    Phase phase_ = Phase::playing;
    // The waiting effect counts as idle until whoever wakes it ends this, at that moment.
    IdleWait* waiting_ = nullptr;
};

}  // namespace dictova
