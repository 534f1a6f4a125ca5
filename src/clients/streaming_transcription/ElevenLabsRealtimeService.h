#pragma once

#include "clients/streaming_transcription/RealtimeASRProvider.h"
#include "clients/streaming_transcription/RealtimeServiceEnvironment.h"
#include "clients/streaming_transcription/RealtimeSocketSession.h"

namespace dictova {

// ElevenLabs' realtime speech-to-text: 48 kHz 16-bit mono PCM goes up as Base64 in JSON text
// frames, with the vendor's voice-activity commits besides our own at the end of speech.
// connect() returns once the socket is started; a failure to open it arrives as events.
class ElevenLabsRealtimeService final : public RealtimeASRProvider {
  public:
    static constexpr int maxPendingChunks = 50;

    explicit ElevenLabsRealtimeService(RealtimeServiceEnvironment environment);
    ~ElevenLabsRealtimeService() override = default;
    ElevenLabsRealtimeService(const ElevenLabsRealtimeService&) = delete;
    ElevenLabsRealtimeService& operator=(const ElevenLabsRealtimeService&) = delete;

    void connect(const std::string& apiKey, const std::string& model,
                 const std::optional<std::string>& languageCode,
                 const std::string& audioFormat) override;
    void sendAudio(std::string_view audio, bool commit) override;
    void disconnect() override;
    std::shared_ptr<AsyncStream<RealtimeASREvent>> events() const override { return events_; }
    bool isConnected() const override;

    // Audio sends now waiting for the socket.
    int pendingChunks() const;

  private:
    void handleMessage(const std::string& text);

    RealtimeServiceEnvironment environment_;
    const std::shared_ptr<AsyncStream<RealtimeASREvent>> events_;
    RealtimeSocketSession session_;
};

}  // namespace dictova
