// The feedback sounds on the sound server: decoded once at preload, each played through a
// playback stream of its own, so playing again starts over and different sounds can overlap.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "clients/sound_effects/SoundEffectsClient.h"
#include "core/records/DictovaSettings.h"

namespace dictova {

class SoundEffectsClientLive {
  public:
    // Never louder than this, whatever the settings say.
    static constexpr double baselineVolume = 0.2;

    struct Options {
        // Read afresh at every play: whether sounds are on and how loud.
        std::function<DictovaSettings()> settings;
        // As in PULSE_SERVER; empty for the user's sound server.
        std::string soundServer;
    };

    explicit SoundEffectsClientLive(Options options);
    ~SoundEffectsClientLive();
    SoundEffectsClientLive(const SoundEffectsClientLive&) = delete;
    SoundEffectsClientLive& operator=(const SoundEffectsClientLive&) = delete;

    // The record bound to this player; its operations keep the player alive.
    SoundEffectsClient client() const;
    // Waits until the plays and stops asked for so far have reached the sound server.
    void waitUntilIdle() const;

    class Player;

  private:
    std::shared_ptr<Player> player_;
};

}  // namespace dictova
