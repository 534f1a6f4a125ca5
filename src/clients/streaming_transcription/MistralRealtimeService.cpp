#include "clients/streaming_transcription/MistralRealtimeService.h"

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

constexpr std::string_view defaultModel = "voxtral-mini-transcribe-realtime-2602";
constexpr std::string_view path = "/v1/audio/transcriptions/realtime";
constexpr std::string_view sessionUpdateFrame =
    R"({"type":"session.update","session":{"audio_format":{"encoding":"pcm_s16le","sample_rate":16000}}})";
constexpr std::string_view endFrame = R"({"type":"input_audio.end"})";

bool isWebSocketBase(std::string_view base) {
    const bool secure = base.rfind("wss://", 0) == 0;
    const bool plain = base.rfind("ws://", 0) == 0;
    return (secure || plain) && !RealtimeText::hostOf(base).empty();
}

std::optional<std::string> stringMember(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

// "result": {"text": "..."} of a transcription message; empty when absent.
std::string resultText(const nlohmann::json& message) {
    const auto result = message.find("result");
    if (result == message.end() || !result->is_object()) {
        return "";
    }
    return stringMember(*result, "text").value_or("");
}

RealtimeASRError errorFromCode(const std::string& code, std::string message) {
    if (code == "auth_error" || code == "invalid_api_key" || code == "authentication_error") {
        return RealtimeASRError::authError(std::move(message));
    }
    if (code == "quota_exceeded") {
        return RealtimeASRError::quotaExceeded(std::move(message));
    }
    if (code == "rate_limited") {
        return RealtimeASRError::rateLimited(std::move(message));
    }
    return RealtimeASRError::serverError(std::move(message));
}

}  // namespace

MistralRealtimeService::MistralRealtimeService(RealtimeServiceEnvironment environment)
    : environment_(std::move(environment)),
      events_(std::make_shared<AsyncStream<RealtimeASREvent>>()) {}

MistralRealtimeService::~MistralRealtimeService() {
    std::jthread receive;
    std::jthread ping;
    {
        std::lock_guard lock(mutex_);
        receive = std::move(receiveTask_);
        ping = std::move(pingTask_);
    }
    // Both jthreads stop and join as they go.
}

bool MistralRealtimeService::isConnected() const {
    std::lock_guard lock(mutex_);
    return webSocket_ != nullptr;
}

void MistralRealtimeService::connect(const std::string& apiKey, const std::string& model,
                                     const std::optional<std::string>& /*languageCode*/,
                                     const std::string& /*audioFormat*/) {
    // The vendor detects the language itself, and the format is always the one announced in
    // "session.update".
    {
        std::lock_guard lock(mutex_);
        deltaAccumulator_.clear();
        pendingChunks_ = 0;
    }
    const std::string base = environment_.baseURL ? environment_.baseURL() : std::string();
    if (!isWebSocketBase(base) || !environment_.openSocket || !environment_.clock) {
        throw RealtimeASRError::connectionFailed(std::runtime_error("Invalid URL"));
    }
    WebSocketRequest request;
    request.url =
        base + std::string(path) + "?" +
        QueryString::build({{"model", model.empty() ? std::string(defaultModel) : model}});
    request.headers = {{"Authorization", "Bearer " + apiKey}};
    request.timeout = std::chrono::seconds(60);

    auto waiter = std::make_shared<SessionCreatedWaiter>();
    auto socket = environment_.openSocket(request);
    {
        std::lock_guard lock(mutex_);
        webSocket_ = socket;
        sessionCreated_ = waiter;
        receiveTask_ =
            std::jthread([this, socket](std::stop_token stop) { receiveLoop(stop, socket); });
    }

    // A failed connection does not end this wait: only "session.created" or the time-out do,
    // and the socket stays for disconnect() to close.
    environment_.clock->sleep(sessionCreatedTimeout, waiter->completed.get_token());
    {
        std::lock_guard lock(mutex_);
        if (sessionCreated_ == waiter) {
            sessionCreated_.reset();
            throw RealtimeASRError::connectionFailed(
                std::runtime_error("Timed out waiting for session.created"));
        }
    }

    try {
        socket->sendText(std::string(sessionUpdateFrame));
    } catch (const std::exception&) {
        // The receive side reports a broken connection.
    }
    {
        std::lock_guard lock(mutex_);
        pingTask_ = std::jthread([this](std::stop_token stop) { pingLoop(stop); });
    }
    log().notice("[Mistral] WebSocket connected, session.created received");
}

void MistralRealtimeService::sendAudio(std::string_view audio, bool commit) {
    std::shared_ptr<WebSocketConnection> socket;
    {
        std::lock_guard lock(mutex_);
        socket = webSocket_;
        if (!socket) {
            return;
        }
        if (!commit) {
            if (pendingChunks_ >= maxPendingChunks) {
                return;  // the network is behind the microphone: drop rather than queue
            }
            ++pendingChunks_;
        }
    }
    if (commit) {
        try {
            socket->sendText(std::string(endFrame));
        } catch (const std::exception&) {
            // The receive side reports a broken connection.
        }
        return;
    }
    try {
        for (std::size_t offset = 0; offset < audio.size(); offset += pieceSize) {
            const std::string frame = R"({"type":"input_audio.append","audio":")" +
                                      Base64::encode(audio.substr(offset, pieceSize)) + R"("})";
            socket->sendText(frame);
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        --pendingChunks_;
        throw;
    }
    std::lock_guard lock(mutex_);
    --pendingChunks_;
}

void MistralRealtimeService::disconnect() {
    std::jthread receive;
    std::jthread ping;
    std::shared_ptr<WebSocketConnection> socket;
    {
        std::lock_guard lock(mutex_);
        receive = std::move(receiveTask_);
        ping = std::move(pingTask_);
        socket = std::move(webSocket_);
        deltaAccumulator_.clear();
    }
    receive.request_stop();
    ping.request_stop();
    if (socket) {
        socket->close(WebSocketConnection::normalClosure);
    }
    if (receive.joinable()) {
        receive.join();
    }
    if (ping.joinable()) {
        ping.join();
    }
    log().notice("[Mistral] Disconnected");
}

void MistralRealtimeService::pingLoop(const std::stop_token& stop) {
    while (environment_.clock->sleep(pingInterval, stop)) {
        std::shared_ptr<WebSocketConnection> socket;
        {
            std::lock_guard lock(mutex_);
            socket = webSocket_;
        }
        if (!socket) {
            return;
        }
        try {
            socket->ping();
        } catch (const WebSocketError& failure) {
            log().error("[Mistral] Ping failed: %{public}s", std::string(failure.what()));
        }
    }
}

void MistralRealtimeService::receiveLoop(const std::stop_token& stop,
                                         std::shared_ptr<WebSocketConnection> socket) {
    while (!stop.stop_requested()) {
        std::optional<WebSocketMessage> message;
        try {
            message = socket->receive(stop);
        } catch (const WebSocketError& failure) {
            if (stop.stop_requested()) {
                return;
            }
            log().error("[Mistral] WebSocket receive error: %{public}s",
                        std::string(failure.what()));
            events_->yield(RealtimeASREvent::error(RealtimeASRError::connectionFailed(failure)));
            events_->yield(RealtimeASREvent::disconnected());
            return;
        }
        if (!message) {
            return;
        }
        if (message->kind == WebSocketMessage::Kind::binary &&
            !RealtimeText::isValidUtf8(message->data)) {
            continue;
        }
        handleMessage(message->data);
    }
}

void MistralRealtimeService::handleMessage(const std::string& text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return;
    }
    const auto type = stringMember(json, "type");
    if (!type) {
        return;
    }
    if (*type == "session.created") {
        std::shared_ptr<SessionCreatedWaiter> waiter;
        {
            std::lock_guard lock(mutex_);
            waiter = std::move(sessionCreated_);
        }
        if (waiter) {
            waiter->completed.request_stop();
        }
        events_->yield(
            RealtimeASREvent::sessionStarted(stringMember(json, "session_id").value_or("unknown")));
    } else if (*type == "transcription.text.delta") {
        const std::string delta = resultText(json);
        if (delta.empty()) {
            return;
        }
        std::string partial;
        {
            std::lock_guard lock(mutex_);
            deltaAccumulator_ += delta;
            partial = deltaAccumulator_;
        }
        events_->yield(RealtimeASREvent::partialTranscript(std::move(partial)));
    } else if (*type == "transcription.segment" || *type == "transcription.done") {
        const std::string segment = resultText(json);
        if (!segment.empty()) {
            events_->yield(RealtimeASREvent::committedTranscript(segment));
        }
        std::lock_guard lock(mutex_);
        deltaAccumulator_.clear();
    } else if (*type == "error") {
        std::string message = "Unknown error";
        std::string code;
        if (const auto error = json.find("error"); error != json.end() && error->is_object()) {
            message = stringMember(*error, "message").value_or("Unknown error");
            code = stringMember(*error, "code").value_or("");
        }
        events_->yield(RealtimeASREvent::error(errorFromCode(code, std::move(message))));
    }
}

}  // namespace dictova
