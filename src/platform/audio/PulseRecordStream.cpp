/*
 * Connects a float32 recording stream and cuts what the server sends into chunks of one fixed
 * size. start() waits until the stream is ready; from then on onReadable() runs drainLocked(),
 * which gathers samples in pending_ and hands over each full chunk. stop() drains once more and
 * passes on the rest as the tail, calling the handler on its caller's thread with the connection's
 * lock held. That lock guards the flags and pending_, which the callbacks and stop() share.
 */
#include "platform/audio/PulseRecordStream.h"

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <cstring>

#include "platform/audio/PulseStreams.h"

namespace dictova {

std::unique_ptr<PulseRecordStream> PulseRecordStream::start(
    std::shared_ptr<PulseConnection> connection, const std::string& source, Format format,
    std::size_t chunkFrames, Handler handler, LostHandler onLost) {
    std::unique_ptr<PulseRecordStream> recorder(new PulseRecordStream());
    recorder->connection_ = std::move(connection);
    recorder->handler_ = std::move(handler);
    recorder->onLost_ = std::move(onLost);
    recorder->chunkSamples_ = chunkFrames * format.channels;

    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, format.rate, format.channels};
    if (!pa_sample_spec_valid(&spec)) {
        throw PulseError("The recording format is not valid");
    }
    pa_channel_map map;
    // A map made for another channel count is passed over for PulseAudio's default one, because
    // map and sample spec must agree on the count.
    if (format.channelMap && format.channelMap->channels == format.channels) {
        map = *format.channelMap;
    } else {
        pa_channel_map_init_extend(&map, format.channels, PA_CHANNEL_MAP_DEFAULT);
    }

    const auto& pulse = *recorder->connection_;
    // Declared after `recorder`, so when a later step throws, the lock is released before the
    // recorder's destructor runs and takes it again.
    PulseConnection::Lock lock(pulse);
    recorder->stream_ = pa_stream_new(pulse.context(), "Dictation", &spec, &map);
    if (recorder->stream_ == nullptr) {
        throw PulseError("Could not create the recording stream: " + pulse.lastError());
    }
    pa_stream_set_state_callback(recorder->stream_, onStateChanged, recorder.get());
    pa_stream_set_read_callback(recorder->stream_, onReadable, recorder.get());
    // Fragments of about one chunk: the server sends what a chunk needs, no smaller pieces.
    pa_buffer_attr attributes;
    // The value -1 leaves a field to the server. Only fragsize is set: 1600 frames of mono make
    // 1600 samples, so 6400 bytes.
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(recorder->chunkSamples_ * sizeof(float));
    attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<std::uint32_t>(-1);
    // An empty source name means the server's default source. PA_STREAM_DONT_MOVE ties the stream
    // to the source it started on.
    if (pa_stream_connect_record(
            recorder->stream_, source.empty() ? nullptr : source.c_str(), &attributes,
            static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0) {
        throw PulseError("Could not start recording: " + pulse.lastError());
    }
    waitUntilReady(pulse, recorder->stream_, "Could not start recording from \"" + source + "\": ");
    // Set only once the stream is ready, so a failed connection reaches the caller as an exception
    // and not through onLost_ as well.
    recorder->recording_ = true;
    return recorder;
}

PulseRecordStream::~PulseRecordStream() {
    stop();
    if (stream_ != nullptr) {
        PulseConnection::Lock lock(*connection_);
        // The callbacks hold a plain pointer to this object, and a late state change may still be
        // on its way after stop(). Clearing them under the lock keeps them from reaching a
        // destroyed recorder.
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_unref(stream_);
    }
}

void PulseRecordStream::onStateChanged(pa_stream* stream, void* userdata) {
    auto& self = *static_cast<PulseRecordStream*>(userdata);
    // Signals before the checks below, since start() waits for this wake-up while recording_ is
    // still false.
    pa_threaded_mainloop_signal(self.connection_->mainloop(), 0);
    const auto state = pa_stream_get_state(stream);
    if (!self.recording_ || self.stopped_ || PA_STREAM_IS_GOOD(state)) {
        return;
    }
    self.recording_ = false;
    if (self.onLost_) {
        self.onLost_(state == PA_STREAM_FAILED ? self.connection_->lastError()
                                               : std::string("the stream was ended"));
    }
}

void PulseRecordStream::onReadable(pa_stream*, std::size_t, void* userdata) {
    static_cast<PulseRecordStream*>(userdata)->drainLocked();
}

void PulseRecordStream::drainLocked() {
    if (stopped_) {
        return;
    }
    for (;;) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // Zero bytes means the buffer is empty. A hole has a null pointer but a byte count above
        // zero, and is handled below.
        if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) {
            return;
        }
        const std::size_t samples = bytes / sizeof(float);
        if (data != nullptr) {
            const std::size_t start = pending_.size();
            pending_.resize(start + samples);
            std::memcpy(pending_.data() + start, data, samples * sizeof(float));
        } else {
            // A hole in the stream: the server lost data; keep the timing with silence.
            pending_.resize(pending_.size() + samples, 0.0f);
        }
        // The peeked data is valid only until this drop, hence the copy into pending_ first.
        pa_stream_drop(stream_);
        std::size_t offset = 0;
        // With chunkSamples_ at 1600, 500 samples pending and 3000 arriving, 3500 give two chunks,
        // and 300 stay for the next fragment.
        while (pending_.size() - offset >= chunkSamples_) {
            handler_(std::span<const float>(pending_.data() + offset, chunkSamples_), false);
            offset += chunkSamples_;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
}

void PulseRecordStream::stop() {
    if (stream_ == nullptr) {
        return;
    }
    PulseConnection::Lock lock(*connection_);
    if (stopped_) {
        return;
    }
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
        drainLocked();
    }
    // Set after the drain, which returns at once when stopped_ is true, and before the disconnect,
    // so that ending the stream here is not reported as a loss.
    stopped_ = true;
    if (!pending_.empty()) {
        handler_(std::span<const float>(pending_.data(), pending_.size()), true);
        pending_.clear();
    }
    pa_stream_set_read_callback(stream_, nullptr, nullptr);
    disconnectIfConnected(stream_);
}

}  // namespace dictova
