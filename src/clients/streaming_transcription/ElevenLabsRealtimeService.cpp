#include "clients/streaming_transcription/ElevenLabsRealtimeService.h"

#include <nlohmann/json.hpp>

#include "clients/streaming_transcription/RealtimeText.h"
#include "core/log/DictovaLog.h"
#include "core/net/Base64.h"
#include "core/net/QueryString.h"

namespace dictova {
namespace {

const Logger& log() {
    return DictovaLog::transcription();
}

constexpr std::string_view defaultModel = "scribe_v2";
constexpr std::string_view path = "/v1/speech-to-text/realtime";
constexpr std::string_view commitFrame =
    R"({"message_type":"input_audio_chunk","audio_base_64":"","commit":true,"sample_rate":48000})";

bool isWebSocketBase(std::string_view base) {
    const bool secure = base.rfind("wss://", 0) == 0;
    const bool plain = base.rfind("ws://", 0) == 0;
    return (secure || plain) && !RealtimeText::hostOf(base).empty();
}

// The member as a string, or none when it is missing or of another type.
std::optional<std::string> stringMember(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

}  // namespace

ElevenLabsRealtimeService::ElevenLabsRealtimeService(RealtimeServiceEnvironment environment)
    : environment_(std::move(environment)),
      events_(std::make_shared<AsyncStream<RealtimeASREvent>>()) {}

ElevenLabsRealtimeService::~ElevenLabsRealtimeService() {
    std::jthread receive;
    {
        std::lock_guard lock(mutex_);
        receive = std::move(receiveTask_);
    }
    // jthread's destructor stops the loop and waits for it.
}

bool ElevenLabsRealtimeService::isConnected() const {
    std::lock_guard lock(mutex_);
    return webSocket_ != nullptr;
}

int ElevenLabsRealtimeService::pendingChunks() const {
    std::lock_guard lock(mutex_);
    return pendingChunks_;
}

void ElevenLabsRealtimeService::connect(const std::string& apiKey, const std::string& model,
                                        const std::optional<std::string>& languageCode,
                                        const std::string& /*audioFormat: always pcm_48000*/) {
    const std::string base = environment_.baseURL ? environment_.baseURL() : std::string();
    QueryString::Items query = {
        {"model_id", model.empty() ? std::string(defaultModel) : model},
        {"audio_format", "pcm_48000"},
        {"commit_strategy", "vad"},
        {"vad_threshold", "0.6"},
        {"vad_silence_threshold_secs", "2.0"},
        {"min_speech_duration_ms", "250"},
        {"min_silence_duration_ms", "300"},
    };
    if (languageCode && !languageCode->empty()) {
        query.emplace_back("language_code", *languageCode);
    }
    {
        std::lock_guard lock(mutex_);
        pendingChunks_ = 0;
    }
    if (!isWebSocketBase(base) || !environment_.openSocket) {
        throw RealtimeASRError::connectionFailed(std::runtime_error("Invalid URL"));
    }
    WebSocketRequest request;
    request.url = base + std::string(path) + "?" + QueryString::build(query);
    request.headers = {{"xi-api-key", apiKey}};
    auto socket = environment_.openSocket(request);
    {
        std::lock_guard lock(mutex_);
        webSocket_ = socket;
        receiveTask_ =
            std::jthread([this, socket](std::stop_token stop) { receiveLoop(stop, socket); });
    }
    log().notice("[ElevenLabs] WebSocket connected to %{public}s", RealtimeText::hostOf(base));
}

void ElevenLabsRealtimeService::sendAudio(std::string_view audio, bool commit) {
    std::shared_ptr<WebSocketConnection> socket;
    {
        std::lock_guard lock(mutex_);
        socket = webSocket_;
        if (!socket) {
            return;
        }
        if (!commit) {
            // Beyond the bound the network is slower than the microphone: dropping keeps
            // memory flat, and the vendor copes with a gap better than with a backlog.
            if (pendingChunks_ >= maxPendingChunks) {
                return;
            }
            ++pendingChunks_;
        }
    }
    if (commit) {
        try {
            socket->sendText(std::string(commitFrame));
        } catch (const std::exception&) {
            // The failure shows up on the receive side, where the session learns of it.
        }
        return;
    }
    const std::string frame = R"({"message_type":"input_audio_chunk","audio_base_64":")" +
                              Base64::encode(audio) + R"(","commit":false,"sample_rate":48000})";
    try {
        socket->sendText(frame);
    } catch (...) {
        std::lock_guard lock(mutex_);
        --pendingChunks_;
        throw;
    }
    std::lock_guard lock(mutex_);
    --pendingChunks_;
}

void ElevenLabsRealtimeService::disconnect() {
    std::jthread receive;
    std::shared_ptr<WebSocketConnection> socket;
    {
        std::lock_guard lock(mutex_);
        receive = std::move(receiveTask_);
        socket = std::move(webSocket_);
    }
    receive.request_stop();
    if (socket) {
        socket->close(WebSocketConnection::normalClosure);
    }
    if (receive.joinable()) {
        receive.join();
    }
    log().notice("[ElevenLabs] Disconnected");
}

void ElevenLabsRealtimeService::receiveLoop(const std::stop_token& stop,
                                            std::shared_ptr<WebSocketConnection> socket) {
    while (!stop.stop_requested()) {
        std::optional<WebSocketMessage> message;
        try {
            message = socket->receive(stop);
        } catch (const WebSocketError& failure) {
            if (stop.stop_requested()) {
                return;
            }
            log().error("[ElevenLabs] WebSocket receive error: %{public}s",
                        std::string(failure.what()));
            events_->yield(RealtimeASREvent::error(RealtimeASRError::connectionFailed(failure)));
            events_->yield(RealtimeASREvent::disconnected());
            return;
        }
        if (!message) {
            return;  // stopped by disconnect
        }
        if (message->kind == WebSocketMessage::Kind::binary &&
            !RealtimeText::isValidUtf8(message->data)) {
            continue;
        }
        handleMessage(message->data);
    }
}

void ElevenLabsRealtimeService::handleMessage(const std::string& text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    const auto type = json.is_object() ? stringMember(json, "message_type") : std::nullopt;
    if (!type) {
        log().error("[ElevenLabs] Unrecognized message: %{public}s",
                    RealtimeText::firstCharacters(text, 200));
        return;
    }
    log().debug("[ElevenLabs] Received event: %{public}s", *type);
    const auto member = [&](const char* name) { return stringMember(json, name); };

    if (*type == "session_started") {
        const std::string id = member("session_id").value_or("unknown");
        log().notice("[ElevenLabs] Session started: %{public}s", id);
        events_->yield(RealtimeASREvent::sessionStarted(id));
    } else if (*type == "partial_transcript") {
        if (const auto partial = member("text"); partial && !partial->empty()) {
            events_->yield(RealtimeASREvent::partialTranscript(*partial));
        }
    } else if (*type == "committed_transcript" || *type == "committed_transcript_with_timestamps") {
        if (const auto committed = member("text"); committed && !committed->empty()) {
            // Dictated text: private in the journal unless the user turned private logging on.
            log().notice("[ElevenLabs] Committed transcript: %{private}s",
                         RealtimeText::firstCharacters(*committed, 200));
            events_->yield(RealtimeASREvent::committedTranscript(*committed));
        }
    } else if (*type == "auth_error") {
        const std::string message = member("error").value_or("Authentication failed");
        log().error("[ElevenLabs] Auth error: %{public}s", message);
        events_->yield(RealtimeASREvent::error(RealtimeASRError::authError(message)));
    } else if (*type == "quota_exceeded") {
        const std::string message = member("error").value_or("Quota exceeded");
        log().error("[ElevenLabs] Quota exceeded: %{public}s", message);
        events_->yield(RealtimeASREvent::error(RealtimeASRError::quotaExceeded(message)));
    } else if (*type == "rate_limited") {
        const std::string message = member("error").value_or("Rate limited");
        log().error("[ElevenLabs] Rate limited: %{public}s", message);
        events_->yield(RealtimeASREvent::error(RealtimeASRError::rateLimited(message)));
    } else if (*type == "input_error" || *type == "insufficient_audio_activity") {
        const std::string message = member("error").value_or(*type);
        log().error("[ElevenLabs] Input issue: %{public}s", message);
        events_->yield(RealtimeASREvent::error(RealtimeASRError::serverError(message)));
    } else {
        log().debug("[ElevenLabs] Unhandled event: %{public}s", *type);
    }
}

}  // namespace dictova
