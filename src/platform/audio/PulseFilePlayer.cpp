#include "platform/audio/PulseFilePlayer.h"

#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/audio/PulseStreams.h"

namespace dictova {

struct PulseFilePlayer::Callbacks {
    static void state(pa_stream* stream, void* userdata) {
        auto* self = static_cast<PulseFilePlayer*>(userdata);
        pa_threaded_mainloop_signal(self->connection_->mainloop(), 0);
        // A stream that breaks off while playing has ended as far as the listener goes.
        if (self->started_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            self->finish();
        }
    }
    static void write(pa_stream*, std::size_t bytes, void* userdata) {
        static_cast<PulseFilePlayer*>(userdata)->writeMore(bytes);
    }
    static void drained(pa_stream*, int success, void* userdata) {
        auto* self = static_cast<PulseFilePlayer*>(userdata);
        if (self->drain_ != nullptr) {
            pa_operation_unref(self->drain_);
            self->drain_ = nullptr;
        }
        // A drain the server could not complete still ends the playback: nothing more will be
        // heard, and the row must not stay "playing". A stop has already ended it, so this
        // reports nothing then.
        (void)success;
        self->drained_ = true;
        if (self->started_) {
            self->finish();
        }
    }
};

std::unique_ptr<PulseFilePlayer> PulseFilePlayer::create(
    std::shared_ptr<PulseConnection> connection, const std::string& name, DecodedSound sound) {
    std::unique_ptr<PulseFilePlayer> player(new PulseFilePlayer());
    player->connection_ = std::move(connection);
    player->sound_ = std::move(sound);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, player->sound_.rate,
                              static_cast<std::uint8_t>(player->sound_.channels)};
    if (player->sound_.channels > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec)) {
        throw PulseError("The recording's format cannot be played");
    }
    const auto& pulse = *player->connection_;
    PulseConnection::Lock lock(pulse);
    player->stream_ = newPlaybackStream(pulse, name, spec, "music");
    pa_stream_set_state_callback(player->stream_, &Callbacks::state, player.get());
    pa_stream_set_write_callback(player->stream_, &Callbacks::write, player.get());
    if (pa_stream_connect_playback(player->stream_, nullptr, nullptr, PA_STREAM_START_CORKED,
                                   nullptr, nullptr) < 0) {
        throw PulseError("Could not start playback: " + pulse.lastError());
    }
    waitUntilReady(pulse, player->stream_, "Could not start playback: ");
    return player;
}

PulseFilePlayer::~PulseFilePlayer() {
    ended_ = true;
    if (stream_ == nullptr) {
        return;
    }
    PulseConnection::Lock lock(*connection_);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    if (drain_ != nullptr) {
        pa_operation_cancel(drain_);
        pa_operation_unref(drain_);
        drain_ = nullptr;
    }
    disconnectIfConnected(stream_);
    pa_stream_unref(stream_);
}

void PulseFilePlayer::setOnFinished(std::function<void()> onFinished) {
    std::lock_guard lock(onFinishedMutex_);
    onFinished_ = std::move(onFinished);
}

void PulseFilePlayer::play() {
    PulseConnection::Lock lock(*connection_);
    if (started_ || ended_) {
        return;
    }
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        throw PulseError("The playback stream is gone");
    }
    started_ = true;
    if (drained_) {
        finish();
        return;
    }
    forgetOperation(pa_stream_cork(stream_, 0, nullptr, nullptr));
    // A sound shorter than the prebuffer would otherwise wait for more data.
    forgetOperation(pa_stream_trigger(stream_, nullptr, nullptr));
}

void PulseFilePlayer::stop() {
    ended_ = true;
    PulseConnection::Lock lock(*connection_);
    if (drain_ != nullptr) {
        pa_operation_cancel(drain_);
        pa_operation_unref(drain_);
        drain_ = nullptr;
    }
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return;
    }
    forgetOperation(pa_stream_cork(stream_, 1, nullptr, nullptr));
    forgetOperation(pa_stream_flush(stream_, nullptr, nullptr));
}

// On the sound server's loop, with its lock held.
void PulseFilePlayer::writeMore(std::size_t bytes) {
    if (draining_ || ended_) {
        return;
    }
    const std::size_t frameSamples = std::max<std::size_t>(sound_.channels, 1);
    const std::size_t wanted = bytes / sizeof(float) / frameSamples * frameSamples;
    const std::size_t count = std::min(wanted, sound_.interleaved.size() - written_);
    if (count > 0) {
        if (pa_stream_write(stream_, sound_.interleaved.data() + written_, count * sizeof(float),
                            nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            return;
        }
        written_ += count;
    }
    if (written_ == sound_.interleaved.size()) {
        // Everything is queued: the drain answers once the server has played it all.
        draining_ = true;
        drain_ = pa_stream_drain(stream_, &Callbacks::drained, this);
    }
}

void PulseFilePlayer::finish() {
    if (ended_.exchange(true)) {
        return;
    }
    std::function<void()> onFinished;
    {
        std::lock_guard lock(onFinishedMutex_);
        onFinished = std::move(onFinished_);
    }
    if (onFinished) {
        // Off the server's loop: the listener may release this player, whose destructor
        // takes the loop's lock.
        std::thread(std::move(onFinished)).detach();
    }
}

}  // namespace dictova
