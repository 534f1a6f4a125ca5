// Audible feedback for start, stop, cancel and paste. Playing is fire-and-forget; the
// settings decide whether and how loud.
#pragma once

#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "core/audio/SoundEffect.h"

namespace dictova {

struct SoundEffectsClient {
    static constexpr std::string_view key = DependencyKeys::soundEffects;

    // Return at once; the sound plays (or stops) shortly after.
    Operation<void(SoundEffect)> play{"SoundEffectsClient.play"};
    Operation<void(SoundEffect)> stop{"SoundEffectsClient.stop"};
    Operation<void()> stopAll{"SoundEffectsClient.stopAll"};
    // Decodes the four sounds and opens the playback; returns when done. Later calls do nothing.
    Operation<void()> preloadSounds{"SoundEffectsClient.preloadSounds"};

    // Every operation unimplemented; tests assign the ones they expect.
    static SoundEffectsClient testValue() { return {}; }
};

}  // namespace dictova
