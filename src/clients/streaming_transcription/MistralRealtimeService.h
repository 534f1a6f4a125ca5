#pragma once

#include <chrono>
#include <mutex>
#include <thread>

#include "clients/streaming_transcription/RealtimeASRProvider.h"
#include "clients/streaming_transcription/RealtimeServiceEnvironment.h"
#include "clients/streaming_transcription/RealtimeSocketSession.h"

namespace dictova {

// Mistral's realtime transcription: connect() waits for the vendor's "session.created" (10 s
// on the environment's clock), announces 16 kHz 16-bit PCM, and pings every 20 s. Audio goes
// up in Base64 pieces of 4096 bytes; text deltas add up to one growing partial text per
// segment.
class MistralRealtimeService final : public RealtimeASRProvider {
  public:
    static constexpr int maxPendingChunks = 100;
    static constexpr std::size_t pieceSize = 4096;
    static constexpr std::chrono::seconds sessionCreatedTimeout{10};
    static constexpr std::chrono::seconds pingInterval{20};

    explicit MistralRealtimeService(RealtimeServiceEnvironment environment);
    ~MistralRealtimeService() override = default;
    MistralRealtimeService(const MistralRealtimeService&) = delete;
    MistralRealtimeService& operator=(const MistralRealtimeService&) = delete;

    void connect(const std::string& apiKey, const std::string& model,
                 const std::optional<std::string>& languageCode,
                 const std::string& audioFormat) override;
    void sendAudio(std::string_view audio, bool commit) override;
    void disconnect() override;
    void cancelConnect() override;
    std::shared_ptr<AsyncStream<RealtimeASREvent>> events() const override { return events_; }
    bool isConnected() const override;

  private:
    // The one-shot wait of connect() for "session.created"; whoever completes it first (the
    // message or the time-out) takes it out of `sessionCreated_`.
    struct SessionCreatedWaiter {
        std::stop_source completed;
        bool disconnected = false;  // ended by disconnect(), under mutex_
    };

    void handleMessage(const std::string& text);
    void pingLoop(const std::stop_token& stop);

    RealtimeServiceEnvironment environment_;
    const std::shared_ptr<AsyncStream<RealtimeASREvent>> events_;

    std::mutex mutex_;
    std::string deltaAccumulator_;
    std::shared_ptr<SessionCreatedWaiter> sessionCreated_;
    // Set by disconnect(): a connect that comes or waits after it fails at once.
    bool disconnected_ = false;
    // The session, then the pings that use its socket, go first when the service goes.
    RealtimeSocketSession session_;
    std::jthread pingTask_;
};

}  // namespace dictova
