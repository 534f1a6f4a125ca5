// The sound that ends a successful move into ~/Applications: the desktop's own sound for a
// finished task ("complete" of its sound theme), or ours when the desktop has none.
#pragma once

#include <functional>
#include <memory>

#include "clients/audio_player/AudioPlayerClient.h"
#include "clients/sound_effects/SoundEffectsClient.h"

namespace dictova {

// Plays "complete" of the theme the desktop names (GNOME's sound theme setting, else
// "freedesktop"), looked up in the XDG data folders, through `players`; `finished` runs, on a
// thread of the player's choosing, when it has played to its end. When no theme has it, or the
// file cannot be decoded or played, our own sound for a finished dictation plays through
// `effects` instead, and `finished` is never called. Returns the playback, which must be kept
// until the sound has played; none when ours played.
std::shared_ptr<AudioPlayer> playCompletionSound(const AudioPlayerClient& players,
                                                 const SoundEffectsClient& effects,
                                                 std::function<void()> finished);

}  // namespace dictova
