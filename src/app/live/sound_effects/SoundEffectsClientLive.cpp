/*
 * Plays, stops and stop-alls are posted to a serial queue, and their steps take the actor_ mutex
 * before touching the decoded sounds, the connection or the streams. Preloading instead runs on
 * the caller's thread and returns once decoding and connecting have been tried. It has to come
 * before the first play, because a play only looks its sound up and never decodes it.
 */
#include "app/live/sound_effects/SoundEffectsClientLive.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/common/SerialQueue.h"
#include "core/files/Resources.h"
#include "core/log/DictovaLog.h"
#include "platform/audio/Mp3Decoder.h"
#include "platform/audio/PulseConnection.h"
#include "platform/audio/PulsePlaybackStream.h"

namespace dictova {

// Needs a shared_ptr owner, since post() takes a weak reference to it; without one that reference
// is empty and the steps are dropped.
class SoundEffectsClientLive::Player : public std::enable_shared_from_this<Player> {
  public:
    explicit Player(Options options) : options_(std::move(options)) {}

    void preload() {
        std::lock_guard lock(actor_);
        if (isSetup_) {
            return;
        }
        for (auto effect : allSoundEffects) {
            loadSoundLocked(effect);
        }
        startEngineLocked();
        // Set even when a sound or the connection failed: later preloads do nothing, while the
        // connection is tried again at the next play.
        isSetup_ = true;
    }

    void play(SoundEffect effect) {
        post([effect](Player& player) { player.playNow(effect); });
    }
    void stop(SoundEffect effect) {
        post([effect](Player& player) { player.stopNow(effect); });
    }
    void stopAll() {
        post([](Player& player) {
            for (auto effect : allSoundEffects) {
                player.stopNow(effect);
            }
        });
    }
    void waitUntilIdle() { tasks_.waitUntilIdle(); }

  private:
    template <class F>
    void post(F step) {
        // A weak reference, so that queued steps don't keep alive the player that owns their
        // queue; once it is gone they do nothing.
        tasks_.post([weak = weak_from_this(), step = std::move(step)] {
            if (auto player = weak.lock()) {
                step(*player);
            }
        });
    }

    void loadSoundLocked(SoundEffect effect) {
        const std::string raw(rawValue(effect));
        const auto path = Resources::pathForResource(raw, "mp3", "sounds");
        if (!path) {
            DictovaLog::sound().error("Missing sound resource %s.%s", raw, "mp3");
            return;
        }
        try {
            // A failed decode leaves no entry, so this effect gets no stream while the others
            // still load.
            sounds_[effect] = decodeMp3(*path);
        } catch (const Mp3DecodeError& error) {
            DictovaLog::sound().error("Failed to load sound %s: %s", raw, error.what());
        }
    }

    // Connects to the sound server and opens a stream per loaded sound; a connection that
    // broke since is made again. False when that failed (logged).
    bool startEngineLocked() {
        // With no streams all_of is true, so the size comparison below is what catches missing
        // ones: 3 sounds and 0 streams means connecting anew.
        const bool running = connection_ && connection_->isReady() &&
                             std::all_of(streams_.begin(), streams_.end(),
                                         [](const auto& entry) { return entry.second->isReady(); });
        if (running && streams_.size() == sounds_.size()) {
            return true;
        }
        // One broken stream rebuilds them all, which also drops sounds still playing on the
        // others.
        streams_.clear();
        connection_.reset();
        try {
            connection_ = PulseConnection::connect(options_.soundServer);
            for (const auto& [effect, sound] : sounds_) {
                streams_[effect] = PulsePlaybackStream::create(
                    connection_, std::string(rawValue(effect)), sound.rate, sound.channels);
            }
            return true;
        } catch (const PulseError& error) {
            // If the third stream fails, the two already made go too, so the next call starts from
            // nothing.
            streams_.clear();
            connection_.reset();
            DictovaLog::sound().error("Failed to start audio playback: %s", error.what());
            return false;
        }
    }

    void playNow(SoundEffect effect) {
        std::lock_guard lock(actor_);
        // Read when the step runs, so switching sounds off also silences plays still queued.
        if (!options_.settings().soundEffectsEnabled) {
            return;
        }
        const auto sound = sounds_.find(effect);
        if (sound == sounds_.end()) {
            DictovaLog::sound().error("Requested sound %s not preloaded",
                                      std::string(rawValue(effect)));
            return;
        }
        if (!startEngineLocked()) {
            return;
        }
        // A setting of 0.5 gives 0.2, 0.1 stays 0.1, and a negative one gives silence.
        const double volume =
            std::clamp(options_.settings().soundEffectsVolume, 0.0, baselineVolume);
        // The volume is applied to the samples: the stream stays at the server's full level,
        // so what the user hears never depends on a per-stream volume some mixer remembered.
        std::vector<float> samples(sound->second.interleaved);
        for (auto& sample : samples) {
            sample *= static_cast<float>(volume);
        }
        try {
            // The lookup finds a stream because a successful start leaves one for each loaded
            // sound.
            streams_.at(effect)->play(samples);
        } catch (const PulseError& error) {
            DictovaLog::sound().error("Failed to start audio playback: %s", error.what());
        }
    }

    void stopNow(SoundEffect effect) {
        std::lock_guard lock(actor_);
        // Stopping an effect without a stream does nothing, and it neither connects nor consults
        // the settings.
        if (const auto stream = streams_.find(effect); stream != streams_.end()) {
            stream->second->stop();
        }
    }

    const Options options_;
    std::mutex actor_;
    bool isSetup_ = false;
    std::map<SoundEffect, DecodedSound> sounds_;
    std::shared_ptr<PulseConnection> connection_;
    std::map<SoundEffect, std::unique_ptr<PulsePlaybackStream>> streams_;
    // Last, so it goes first: no queued play outlives the streams.
    SerialQueue tasks_;
};

SoundEffectsClientLive::SoundEffectsClientLive(Options options)
    : player_(std::make_shared<Player>(std::move(options))) {}

SoundEffectsClientLive::~SoundEffectsClientLive() = default;

SoundEffectsClient SoundEffectsClientLive::client() const {
    SoundEffectsClient client;
    const auto player = player_;
    client.play = [player](SoundEffect effect) { player->play(effect); };
    client.stop = [player](SoundEffect effect) { player->stop(effect); };
    client.stopAll = [player] { player->stopAll(); };
    client.preloadSounds = [player] { player->preload(); };
    return client;
}

void SoundEffectsClientLive::waitUntilIdle() const {
    player_->waitUntilIdle();
}

}  // namespace dictova
