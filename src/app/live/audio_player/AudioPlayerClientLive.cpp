#include "app/live/audio_player/AudioPlayerClientLive.h"

#include <mutex>
#include <utility>

#include "platform/audio/PulseConnection.h"
#include "platform/audio/PulseFilePlayer.h"
#include "platform/audio/SoundFileReader.h"

namespace dictova {

// The one sound server connection the players share, made at the first playback and made
// again when the server went away.
class AudioPlayerClientLive::Connection {
  public:
    explicit Connection(std::string server) : server_(std::move(server)) {}

    std::shared_ptr<PulseConnection> get() {
        std::lock_guard lock(mutex_);
        if (!connection_ || !connection_->isReady()) {
            connection_.reset();
            connection_ = PulseConnection::connect(server_);
        }
        return connection_;
    }

  private:
    std::mutex mutex_;
    std::string server_;
    std::shared_ptr<PulseConnection> connection_;
};

namespace {

class PulseAudioPlayer final : public AudioPlayer {
  public:
    explicit PulseAudioPlayer(std::unique_ptr<PulseFilePlayer> player)
        : player_(std::move(player)) {}

    void setDelegate(std::function<void()> didFinishPlaying) override {
        delegate_ = didFinishPlaying;
        player_->setOnFinished(std::move(didFinishPlaying));
    }
    void play() override {
        try {
            player_->play();
        } catch (const PulseError&) {
            // The output went away between opening and playing: nothing will sound, so the
            // playback is over at once rather than showing as playing for ever.
            if (delegate_) {
                delegate_();
            }
        }
    }
    void stop() override { player_->stop(); }

  private:
    std::unique_ptr<PulseFilePlayer> player_;
    std::function<void()> delegate_;
};

}  // namespace

AudioPlayerClientLive::AudioPlayerClientLive(Options options)
    : connection_(std::make_shared<Connection>(std::move(options.soundServer))) {}

AudioPlayerClientLive::~AudioPlayerClientLive() = default;

AudioPlayerClient AudioPlayerClientLive::client() const {
    AudioPlayerClient client;
    client.makePlayer = [connection = connection_](
                            const std::filesystem::path& file) -> std::shared_ptr<AudioPlayer> {
        try {
            DecodedSound sound = readSoundFile(file);
            return std::make_shared<PulseAudioPlayer>(
                PulseFilePlayer::create(connection->get(), "Recording", std::move(sound)));
        } catch (const SoundFileError& error) {
            throw AudioPlayerError(error.what());
        } catch (const PulseError& error) {
            throw AudioPlayerError(error.what());
        }
    };
    return client;
}

}  // namespace dictova
