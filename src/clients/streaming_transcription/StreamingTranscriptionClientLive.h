#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "clients/streaming_transcription/PcmConverter.h"
#include "clients/streaming_transcription/RealtimeASRProvider.h"
#include "clients/streaming_transcription/RealtimeServiceEnvironment.h"
#include "clients/streaming_transcription/StreamingTranscriptionClient.h"

namespace dictova {

// The realtime cloud session of a dictation: makes the vendor's service, converts every
// microphone buffer to 16-bit mono PCM at the service's rate, leaves out silent buffers, and
// passes the rest on. One session at a time; a new session always gets a new service.
class StreamingTranscriptionClientLive {
  public:
    // Makes a fresh, unconnected service for a vendor that streams.
    using ServiceFactory =
        std::function<std::shared_ptr<RealtimeASRProvider>(CloudTranscriptionVendor vendor)>;

    // Buffers whose channel 0 is quieter than this (root mean square) are not sent.
    static constexpr float silenceThreshold = 0.001f;

    explicit StreamingTranscriptionClientLive(ServiceFactory makeService);

    // ElevenLabs and Mistral services over the given environments.
    static ServiceFactory services(RealtimeServiceEnvironment elevenLabs,
                                   RealtimeServiceEnvironment mistral);
    // The record, every operation calling into `live`.
    static StreamingTranscriptionClient client(
        std::shared_ptr<StreamingTranscriptionClientLive> live);

    bool isConnected() const;
    std::shared_ptr<RealtimeASREventStream> startSession(CloudTranscriptionVendor vendor,
                                                         const std::string& apiKey,
                                                         const std::string& model,
                                                         const std::optional<std::string>& language,
                                                         std::stop_token stop = {});
    // The current session's, or with `session` only while that one is current.
    void sendAudioBuffer(const AudioBuffer& buffer,
                         const std::shared_ptr<RealtimeASREventStream>& session = nullptr);
    void commit(const std::shared_ptr<RealtimeASREventStream>& session = nullptr);
    void disconnect(const std::shared_ptr<RealtimeASREventStream>& session = nullptr);

    // This session's counts: buffers received while a service was there, chunks handed on.
    long bufferCount() const;
    long sentCount() const;
    double targetSampleRate() const;

  private:
    // The current service when it is the one of `session` (any with none), under mutex_.
    std::shared_ptr<RealtimeASRProvider> serviceOf(
        const std::shared_ptr<RealtimeASREventStream>& session) const;
    // Takes the current service out, under mutex_, for disconnecting outside it.
    std::shared_ptr<RealtimeASRProvider> takeServiceLocked();

    ServiceFactory makeService_;

    mutable std::mutex mutex_;
    std::shared_ptr<RealtimeASRProvider> service_;
    std::unique_ptr<PcmConverter> converter_;
    double targetSampleRate_ = 48000;
    long bufferCount_ = 0;
    long sentCount_ = 0;
};

}  // namespace dictova
