/*
 * Keeps one output stream connected so that a short sound can start quickly and be replayed
 * without connecting again. create() connects the stream corked, play() restarts it with fresh
 * samples, and stop() silences it but leaves it usable. The calls hold the main loop lock while
 * they touch the stream, so they must come from threads other than the loop's.
 */
#include "platform/audio/PulsePlaybackStream.h"

#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include "platform/audio/PulseStreams.h"

namespace dictova {

namespace {

void signalMainloop(pa_stream*, void* userdata) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

}  // namespace

std::unique_ptr<PulsePlaybackStream> PulsePlaybackStream::create(
    std::shared_ptr<PulseConnection> connection, const std::string& name, std::uint32_t rate,
    std::uint32_t channels) {
    std::unique_ptr<PulsePlaybackStream> player(new PulsePlaybackStream());
    player->connection_ = std::move(connection);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, rate, static_cast<std::uint8_t>(channels)};
    if (!pa_sample_spec_valid(&spec)) {
        throw PulseError("The sound's format is not valid");
    }
    const auto& pulse = *player->connection_;
    // Declared after `player`, so on a throw the lock is let go before the player's destructor
    // takes it again.
    PulseConnection::Lock lock(pulse);
    player->stream_ = newPlaybackStream(pulse, name, spec, "event");
    pa_stream_set_state_callback(player->stream_, signalMainloop, pulse.mainloop());
    // Feedback must sound at once: ask for about 40 ms of latency instead of the server's
    // default of seconds (which a null or idle output would honour with a late start).
    pa_buffer_attr attributes;
    // All ones leaves a field to the server's choice; only tlength is set. At 48000 Hz in stereo,
    // 40 ms is 1920 frames of 8 bytes, or 15360 bytes.
    attributes.maxlength = attributes.prebuf = attributes.minreq = attributes.fragsize =
        static_cast<std::uint32_t>(-1);
    attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(40'000, &spec));
    if (pa_stream_connect_playback(
            player->stream_, nullptr, &attributes,
            static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY),
            nullptr, nullptr) < 0) {
        throw PulseError("Could not start playback: " + pulse.lastError());
    }
    waitUntilReady(pulse, player->stream_, "Could not start playback: ");
    return player;
}

PulsePlaybackStream::~PulsePlaybackStream() {
    // Null when create() threw before the stream was made.
    if (stream_ == nullptr) {
        return;
    }
    PulseConnection::Lock lock(*connection_);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    disconnectIfConnected(stream_);
    pa_stream_unref(stream_);
}

bool PulsePlaybackStream::isReady() const {
    PulseConnection::Lock lock(*connection_);
    return pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void PulsePlaybackStream::play(std::span<const float> interleaved) {
    PulseConnection::Lock lock(*connection_);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        throw PulseError("The playback stream is gone");
    }
    // Drop what is still queued of the last play, so the sound starts over.
    forgetOperation(pa_stream_flush(stream_, nullptr, nullptr));
    // Without a free callback libpulse copies the samples, so the span need only last for this
    // call. It must hold whole frames in the format given to create().
    if (pa_stream_write(stream_, interleaved.data(), interleaved.size_bytes(), nullptr, 0,
                        PA_SEEK_RELATIVE) < 0) {
        throw PulseError("Could not play: " + connection_->lastError());
    }
    forgetOperation(pa_stream_cork(stream_, 0, nullptr, nullptr));
    // A sound shorter than the prebuffer would otherwise wait for more data.
    forgetOperation(pa_stream_trigger(stream_, nullptr, nullptr));
}

void PulsePlaybackStream::stop() {
    PulseConnection::Lock lock(*connection_);
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        return;
    }
    // Corking halts the output, and the flush then drops the samples still queued. A stream that
    // is gone was passed over above, where play() would throw.
    forgetOperation(pa_stream_cork(stream_, 1, nullptr, nullptr));
    forgetOperation(pa_stream_flush(stream_, nullptr, nullptr));
}

}  // namespace dictova
