/*
 * Runs one cloud transcription session at a time: a start ends the session before it, makes a new
 * service and connects it, and buffers then pass through a silence check and a converter on their
 * way to that service. A session is known by its event stream, which callers hand back so that
 * late calls cannot touch a newer session. The mutex guards the current service, the converter,
 * the rate and the counters. Calls that may take long, such as connecting, sending and
 * disconnecting, work on a copied or moved-out pointer after the lock is released.
 */
#include "clients/streaming_transcription/StreamingTranscriptionClientLive.h"

#include <cmath>

#include "clients/streaming_transcription/ElevenLabsRealtimeService.h"
#include "clients/streaming_transcription/MistralRealtimeService.h"
#include "core/log/DictovaLog.h"

namespace dictova {
namespace {

const Logger& log() {
    return DictovaLog::transcription();
}

// Squares are summed in double so that long buffers lose little precision. For {0.003, -0.004} the
// mean square is 0.0000125 and the result about 0.0035, above the silence threshold of 0.001.
float rootMeanSquare(const std::vector<float>& samples) {
    if (samples.empty()) {
        return 0;
    }
    double sum = 0;
    for (const float sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

}  // namespace

StreamingTranscriptionClientLive::StreamingTranscriptionClientLive(ServiceFactory makeService)
    : makeService_(std::move(makeService)) {}

StreamingTranscriptionClientLive::ServiceFactory StreamingTranscriptionClientLive::services(
    RealtimeServiceEnvironment elevenLabs, RealtimeServiceEnvironment mistral) {
    // The environments are captured by value, so the factory does not depend on the caller's
    // copies staying alive, and every call makes a new service from them.
    return [elevenLabs,
            mistral](CloudTranscriptionVendor vendor) -> std::shared_ptr<RealtimeASRProvider> {
        switch (vendor) {
            case CloudTranscriptionVendor::elevenlabs:
                return std::make_shared<ElevenLabsRealtimeService>(elevenLabs);
            case CloudTranscriptionVendor::mistral:
                return std::make_shared<MistralRealtimeService>(mistral);
            case CloudTranscriptionVendor::openai:
            case CloudTranscriptionVendor::groq:
                break;
        }
        // Null stands for a vendor without streaming; startSession turns it into a server error.
        return nullptr;
    };
}

StreamingTranscriptionClient StreamingTranscriptionClientLive::client(
    std::shared_ptr<StreamingTranscriptionClientLive> live) {
    // Each operation captures the shared pointer, so the live object exists as long as any copy of
    // these operations does.
    StreamingTranscriptionClient client;
    client.startSession = [live](CloudTranscriptionVendor vendor, const std::string& apiKey,
                                 const std::string& model,
                                 const std::optional<std::string>& language, std::stop_token stop) {
        return live->startSession(vendor, apiKey, model, language, std::move(stop));
    };
    client.sendAudioBuffer = [live](const AudioBuffer& buffer,
                                    const std::shared_ptr<RealtimeASREventStream>& session) {
        live->sendAudioBuffer(buffer, session);
    };
    client.commit = [live](const std::shared_ptr<RealtimeASREventStream>& session) {
        live->commit(session);
    };
    client.disconnect = [live](const std::shared_ptr<RealtimeASREventStream>& session) {
        live->disconnect(session);
    };
    client.isConnected = [live] { return live->isConnected(); };
    return client;
}

bool StreamingTranscriptionClientLive::isConnected() const {
    std::shared_ptr<RealtimeASRProvider> service;
    {
        std::lock_guard lock(mutex_);
        // The copy keeps the service alive if another thread ends the session before the question
        // below is answered.
        service = service_;
    }
    return service && service->isConnected();
}

std::shared_ptr<RealtimeASREventStream> StreamingTranscriptionClientLive::startSession(
    CloudTranscriptionVendor vendor, const std::string& apiKey, const std::string& model,
    const std::optional<std::string>& language, std::stop_token stop) {
    const auto cancelled = [] {
        return RealtimeASRError::connectionFailed(std::runtime_error("Cancelled"));
    };
    std::shared_ptr<RealtimeASRProvider> previous;
    {
        // Checked together with taking the session before it: a start that was cancelled
        // never ends the session of a start that came after it.
        std::lock_guard lock(mutex_);
        if (stop.stop_requested()) {
            throw cancelled();
        }
        previous = takeServiceLocked();
    }
    // Runs outside the lock, so a slow disconnect does not block the other operations. It also
    // comes before the vendor is checked: a start for a vendor that cannot stream still ends the
    // session before it.
    if (previous) {
        previous->disconnect();
    }

    // This becomes the converter's output rate, so it must be the rate the vendor's service
    // expects for its PCM.
    double rate = 0;
    switch (vendor) {
        case CloudTranscriptionVendor::elevenlabs:
            rate = 48000;
            break;
        case CloudTranscriptionVendor::mistral:
            rate = 16000;
            break;
        case CloudTranscriptionVendor::openai:
        case CloudTranscriptionVendor::groq:
            throw RealtimeASRError::serverError(
                "Vendor " + std::string(CloudTranscriptionVendors::displayName(vendor)) +
                " does not support streaming");
    }
    auto service = makeService_ ? makeService_(vendor) : nullptr;
    if (!service) {
        throw RealtimeASRError::serverError(
            "Vendor " + std::string(CloudTranscriptionVendors::displayName(vendor)) +
            " does not support streaming");
    }
    {
        std::lock_guard lock(mutex_);
        // Asked again because a stop may have arrived during the disconnect or while the service
        // was being made. Under this lock the service and its rate change together, so a buffer
        // cannot meet the new service with the old rate.
        if (stop.stop_requested()) {
            throw cancelled();
        }
        service_ = service;
        targetSampleRate_ = rate;
    }
    const auto languageCode = CloudTranscriptionVendors::languageCode(vendor, language);
    // Taken before connecting, because a cancelled start needs the stream below to name its own
    // session.
    auto events = service->events();
    {
        // A cancel ends the wait for the service at once: the user asked for the microphone
        // to stop, and nothing more of this session is wanted. The socket is closed here,
        // not on the canceller's thread.
        std::stop_callback endWait(stop, [service] { service->cancelConnect(); });
        try {
            // A failed connect leaves the service in place until the next session or
            // disconnect, so isConnected() still answers from it.
            service->connect(apiKey, model, languageCode, "pcm_s16le");
        } catch (const std::exception&) {
            // An error after a stop request is swallowed here, and the check after this block
            // throws the cancellation error in its place. Any other standard exception goes to the
            // caller unchanged.
            if (!stop.stop_requested()) {
                throw;
            }
        }
    }
    // Also covers a stop that came just as the connect succeeded. The stop callback is gone by
    // now: its destructor unregisters it and waits if it is running on another thread. Naming
    // `events` keeps this from ending the session of a later start.
    if (stop.stop_requested()) {
        disconnect(events);
        throw cancelled();
    }
    log().notice("[Streaming] Session started: vendor=%{public}s model=%{public}s",
                 std::string(rawValue(vendor)), model);
    return events;
}

void StreamingTranscriptionClientLive::sendAudioBuffer(
    const AudioBuffer& buffer, const std::shared_ptr<RealtimeASREventStream>& session) {
    std::shared_ptr<RealtimeASRProvider> service;
    std::string bytes;
    {
        // Held through the conversion, since the converter is shared state that a disconnect or a
        // new start resets. It is released before the send.
        std::lock_guard lock(mutex_);
        if (!service_) {
            log().error("[Streaming] sendAudioBuffer: no active service, dropping buffer");
            return;
        }
        service = serviceOf(session);
        if (!service) {
            // The last buffers of a dictation that ended while the next one was starting:
            // they belong to no session that is still listening.
            log().info("[Streaming] sendAudioBuffer: buffer of an ended session, dropping it");
            return;
        }
        // Counts silent buffers and those that fail to convert as well, so this number can run
        // ahead of the sent count.
        const long number = ++bufferCount_;

        if (!buffer.channels.empty()) {
            const float rms = rootMeanSquare(buffer.channels.front());
            // Keeps the journal short: buffers 1 to 5 are logged, then 50, 100, 150 and so on.
            if (number <= 5 || number % 50 == 0) {
                log().debug("[Streaming] Buffer #%ld: frames=%u rate=%f rms=%f", number,
                            static_cast<unsigned>(buffer.frameCount()), buffer.format.sampleRate,
                            static_cast<double>(rms));
            }
            // Leaves before the converter is touched, so silence neither creates one nor reaches
            // its state. A buffer of constant 0.0005 has a root mean square of 0.0005 and stops
            // here.
            if (rms < silenceThreshold) {
                return;
            }
        } else {
            log().error("[Streaming] Buffer #%ld: no floatChannelData available", number);
        }

        // One converter serves consecutive buffers while format and rate stay the same. When the
        // microphone's format changes in mid-session, say from 44100 to 48000 Hz, a new one
        // replaces it.
        if (!converter_ || !(converter_->input() == buffer.format) ||
            converter_->outputRate() != targetSampleRate_) {
            try {
                converter_ = std::make_unique<PcmConverter>(buffer.format, targetSampleRate_);
                log().notice("[Streaming] Audio converter: %fHz → %fHz Int16",
                             buffer.format.sampleRate, targetSampleRate_);
            } catch (const std::exception&) {
                // Drops the converter for the earlier format, which must not be used on this
                // buffer. The next buffer that gets this far tries to make one again.
                converter_.reset();
                log().error("[Streaming] Failed to create audio converter from %fHz to %fHz",
                            buffer.format.sampleRate, targetSampleRate_);
            }
        }
        if (!converter_) {
            log().error("[Streaming] Buffer #%ld: converter not available, dropping", number);
            return;
        }
        try {
            bytes = converter_->convert(buffer);
        } catch (const std::exception& error) {
            log().error("[Streaming] Buffer #%ld: conversion error: %s", number,
                        std::string(error.what()));
            return;
        }
        if (bytes.empty()) {
            log().error("[Streaming] Buffer #%ld: conversion produced 0 frames or no int16 data",
                        number);
            return;
        }
        // Counted before the send, so a chunk whose send throws is included.
        const long sent = ++sentCount_;
        if (sent <= 3 || sent % 50 == 0) {
            log().notice("[Streaming] Sending chunk #%ld: %ld bytes", sent,
                         static_cast<long>(bytes.size()));
        }
    }
    try {
        // False marks ordinary audio; commit passes true with no bytes to say that the audio has
        // ended.
        service->sendAudio(bytes, false);
    } catch (const std::exception&) {
        // A broken connection is reported on the session's event stream.
    }
}

std::shared_ptr<RealtimeASRProvider> StreamingTranscriptionClientLive::serviceOf(
    const std::shared_ptr<RealtimeASREventStream>& session) const {
    // Sessions are compared by the identity of their event stream, not by content. A null
    // `session` skips the comparison and gets whatever is current, which may itself be null.
    if (service_ && session && service_->events() != session) {
        return nullptr;
    }
    return service_;
}

std::shared_ptr<RealtimeASRProvider> StreamingTranscriptionClientLive::takeServiceLocked() {
    // Logged first, because the counters are cleared below. startSession comes through here too,
    // even when there is no service to take.
    log().notice("[Streaming] Disconnecting: received %ld buffers, sent %ld chunks", bufferCount_,
                 sentCount_);
    // A new session must not continue the audio signal of the one before it.
    converter_.reset();
    bufferCount_ = 0;
    sentCount_ = 0;
    // Moving leaves `service_` null, so of two concurrent disconnects only one receives the
    // service.
    return std::move(service_);
}

void StreamingTranscriptionClientLive::commit(
    const std::shared_ptr<RealtimeASREventStream>& session) {
    std::shared_ptr<RealtimeASRProvider> service;
    {
        std::lock_guard lock(mutex_);
        service = serviceOf(session);
    }
    if (!service) {
        return;
    }
    try {
        service->sendAudio({}, true);
    } catch (const std::exception&) {
        // As for audio: the event stream reports a broken connection.
    }
}

void StreamingTranscriptionClientLive::disconnect(
    const std::shared_ptr<RealtimeASREventStream>& session) {
    std::shared_ptr<RealtimeASRProvider> service;
    {
        std::lock_guard lock(mutex_);
        // The check and the taking share one lock; otherwise a start in between could have its new
        // session taken by a call meant for the old one.
        if (!serviceOf(session)) {
            return;
        }
        service = takeServiceLocked();
    }
    if (service) {
        service->disconnect();
    }
}

long StreamingTranscriptionClientLive::bufferCount() const {
    std::lock_guard lock(mutex_);
    return bufferCount_;
}

long StreamingTranscriptionClientLive::sentCount() const {
    std::lock_guard lock(mutex_);
    return sentCount_;
}

// Unlike the counters, the rate outlives a disconnect: it stays at the last session's value until
// another start stores its own.
double StreamingTranscriptionClientLive::targetSampleRate() const {
    std::lock_guard lock(mutex_);
    return targetSampleRate_;
}

}  // namespace dictova
