// Playing back the recording of a history entry. The client opens a file into a player; the
// player plays it once and tells its delegate when the sound has played to its end. Stopping
// a player never tells the delegate.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"

namespace dictova {

// Why a file could not be opened for playback; what() is the sentence the log shows.
class AudioPlayerError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One playback of one file.
class AudioPlayer {
  public:
    virtual ~AudioPlayer() = default;

    // Called once when the sound has played to its end, on a thread of the player's choosing;
    // never after stop(). Set it before play().
    virtual void setDelegate(std::function<void()> didFinishPlaying) = 0;
    // Starts playing from the beginning; returns at once.
    virtual void play() = 0;
    // Silences the sound at once. The delegate is not called afterwards.
    virtual void stop() = 0;
};

struct AudioPlayerClient {
    static constexpr std::string_view key = DependencyKeys::audioPlayer;

    // Reads the file and prepares its playback, not yet started. Throws AudioPlayerError when
    // the file is missing, unreadable or not audio, or when nothing can play it.
    Operation<std::shared_ptr<AudioPlayer>(const std::filesystem::path& file)> makePlayer{
        "AudioPlayerClient.makePlayer"};

    // Every operation unimplemented; tests assign a fake player.
    static AudioPlayerClient testValue() { return {}; }
};

}  // namespace dictova
