/*
 * Tracks one playback through a phase that leaves playing once, for finished or for stopped, and
 * does not return to it. The phase, the player and the waiting effect's idle mark share one mutex.
 * Whoever changes the phase ends that mark and then notifies the effect, which reads the outcome
 * from the phase.
 */
#include "features/history/AudioPlayerController.h"

#include <utility>

namespace dictova {

std::shared_ptr<AudioPlayer> AudioPlayerController::player() const {
    std::lock_guard lock(mutex_);
    return player_;
}

void AudioPlayerController::setPlayer(std::shared_ptr<AudioPlayer> player) {
    std::lock_guard lock(mutex_);
    player_ = std::move(player);
}

void AudioPlayerController::audioPlayerDidFinishPlaying() {
    std::shared_ptr<AudioPlayer> finished;
    {
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::playing) {
            return;
        }
        phase_ = Phase::finished;
        wake();
        // Released outside the lock: the player may be calling from its own thread.
        finished = std::move(player_);
    }
    changed_.notify_all();
}

void AudioPlayerController::stop() {
    std::shared_ptr<AudioPlayer> player;
    {
        std::lock_guard lock(mutex_);
        player = std::move(player_);
        if (phase_ == Phase::playing) {
            phase_ = Phase::stopped;
            wake();
        }
    }
    // Called without the mutex, so a player that reports its end from within stop() can take it;
    // the phase already makes that report a no-op.
    if (player) {
        player->stop();
    }
    changed_.notify_all();
}

void AudioPlayerController::wake() {
    if (waiting_ != nullptr) {
        waiting_->end();
    }
}

bool AudioPlayerController::waitUntilFinished(const std::stop_token& cancel) {
    std::unique_lock lock(mutex_);
    IdleWait idle;
    waiting_ = &idle;
    // An end that came before this wait is kept in phase_, so the wait then returns at once.
    changed_.wait(lock, cancel, [this] { return phase_ != Phase::playing; });
    waiting_ = nullptr;
    return phase_ == Phase::finished;
}

}  // namespace dictova
