/*
 * Runs a Mistral transcription session over one WebSocket, with connect() held back until the
 * vendor confirms the session. Three threads meet here: the caller's, the session's receiving
 * thread, which runs handleMessage, and the ping thread. mutex_ guards what they share: the
 * waiter, the growing partial text, the disconnected flag and the ping thread's handle. Audio goes
 * up through the session's counted sends, and answers come back as events.
 */
#include "clients/streaming_transcription/MistralRealtimeService.h"

#include "clients/streaming_transcription/RealtimeJson.h"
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

// "result": {"text": "..."} of a transcription message; empty when absent.
std::string resultText(const nlohmann::json& message) {
    const auto result = message.find("result");
    if (result == message.end() || !result->is_object()) {
        return "";
    }
    return RealtimeJson::stringMember(*result, "text").value_or("");
}

// A missing code arrives as an empty string and, like an unknown one, becomes a server error.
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
      events_(std::make_shared<AsyncStream<RealtimeASREvent>>()),
      session_("[Mistral]", events_, [this](const std::string& text) { handleMessage(text); }) {}

bool MistralRealtimeService::isConnected() const {
    return session_.isConnected();
}

void MistralRealtimeService::connect(const std::string& apiKey, const std::string& model,
                                     const std::optional<std::string>& /*languageCode*/,
                                     const std::string& /*audioFormat*/) {
    // The vendor detects the language itself, and the format is always the one announced in
    // "session.update".
    {
        std::lock_guard lock(mutex_);
        deltaAccumulator_.clear();
    }
    session_.resetPendingChunks();
    const std::string base = environment_.baseURL ? environment_.baseURL() : std::string();
    if (!RealtimeText::isWebSocketBase(base) || !environment_.openSocket || !environment_.clock) {
        throw RealtimeASRError::connectionFailed(std::runtime_error("Invalid URL"));
    }
    WebSocketRequest request;
    request.url =
        base + std::string(path) + "?" +
        QueryString::build({{"model", model.empty() ? std::string(defaultModel) : model}});
    request.headers = {{"Authorization", "Bearer " + apiKey}};
    request.timeout = std::chrono::seconds(60);

    const auto disconnectedMeanwhile = [] {
        return RealtimeASRError::connectionFailed(
            std::runtime_error("Disconnected while connecting"));
    };
    auto waiter = std::make_shared<SessionCreatedWaiter>();
    // Opened without holding mutex_, so cancelConnect() can run meanwhile; the check below then
    // sees disconnected_ and gives up before the socket reaches the session.
    auto socket = environment_.openSocket(request);
    {
        std::lock_guard lock(mutex_);
        if (disconnected_) {
            throw disconnectedMeanwhile();
        }
        sessionCreated_ = waiter;  // before reading starts, so an early answer finds it
    }
    session_.start(socket);

    // A failed connection does not end this wait: only "session.created", disconnect() or the
    // time-out do, and the socket stays for disconnect() to close.
    environment_.clock->sleep(sessionCreatedTimeout, waiter->completed.get_token());
    {
        // The state under the lock decides, not the sleep's result. A waiter still in
        // sessionCreated_ was completed by nobody, so the time ran out. If handleMessage took it,
        // the session counts as confirmed, even when the message came at the last moment.
        std::lock_guard lock(mutex_);
        if (waiter->disconnected) {
            throw disconnectedMeanwhile();
        }
        if (sessionCreated_ == waiter) {
            sessionCreated_.reset();
            throw RealtimeASRError::connectionFailed(
                std::runtime_error("Timed out waiting for session.created"));
        }
    }

    session_.sendControl(std::string(sessionUpdateFrame));
    {
        std::lock_guard lock(mutex_);
        pingTask_ = std::jthread([this](std::stop_token stop) { pingLoop(stop); });
    }
    log().notice("[Mistral] WebSocket connected, session.created received");
}

void MistralRealtimeService::sendAudio(std::string_view audio, bool commit) {
    if (commit) {
        session_.sendControl(std::string(endFrame));
        return;
    }
    // The whole chunk counts as one pending send, however many frames it needs: 10000 bytes go out
    // as 4096, 4096 and 1808. The piece size is even, so a chunk of whole 16-bit samples is not
    // cut inside one.
    session_.sendCounted(maxPendingChunks, [audio](WebSocketConnection& socket) {
        for (std::size_t offset = 0; offset < audio.size(); offset += pieceSize) {
            socket.sendText(R"({"type":"input_audio.append","audio":")" +
                            Base64::encode(audio.substr(offset, pieceSize)) + R"("})");
        }
    });
}

// disconnected_ is not reset, so the service cannot connect again after this. Moving the waiter
// out empties sessionCreated_, and a second call finds nothing to end. The waiter is marked before
// the stop request, so connect() wakes to find the mark.
void MistralRealtimeService::cancelConnect() {
    std::lock_guard lock(mutex_);
    disconnected_ = true;
    if (const auto waiter = std::move(sessionCreated_)) {
        waiter->disconnected = true;
        waiter->completed.request_stop();
    }
}

// A connect() still waiting is released first. Both threads are joined without holding mutex_:
// handleMessage takes it on the receiving thread, so joining that thread under the lock could
// deadlock. If no ping thread was started, the stop request does nothing and the join is skipped.
void MistralRealtimeService::disconnect() {
    cancelConnect();
    std::jthread ping;
    {
        std::lock_guard lock(mutex_);
        ping = std::move(pingTask_);
        deltaAccumulator_.clear();
    }
    ping.request_stop();
    session_.stop();
    if (ping.joinable()) {
        ping.join();
    }
    log().notice("[Mistral] Disconnected");
}

// Ends when the sleep returns false or the session has given up its socket. A failed ping is only
// logged, and the next interval tries again; lost connections are reported by the receive loop.
void MistralRealtimeService::pingLoop(const std::stop_token& stop) {
    while (environment_.clock->sleep(pingInterval, stop)) {
        const auto socket = session_.socket();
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

void MistralRealtimeService::handleMessage(const std::string& text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object()) {
        return;
    }
    const auto type = RealtimeJson::stringMember(json, "type");
    if (!type) {
        return;
    }
    if (*type == "session.created") {
        std::shared_ptr<SessionCreatedWaiter> waiter;
        {
            // Taken under the lock but woken after it, since connect() needs the same mutex as
            // soon as it wakes. After a time-out or for a repeated message the pointer is empty.
            std::lock_guard lock(mutex_);
            waiter = std::move(sessionCreated_);
        }
        if (waiter) {
            waiter->completed.request_stop();
        }
        events_->yield(RealtimeASREvent::sessionStarted(
            RealtimeJson::stringMember(json, "session_id").value_or("unknown")));
    } else if (*type == "transcription.text.delta") {
        const std::string delta = resultText(json);
        if (delta.empty()) {
            return;
        }
        std::string partial;
        {
            std::lock_guard lock(mutex_);
            // Partials carry the whole text so far: the deltas "Hel" and "lo" give "Hel", then
            // "Hello". The copy lets the yield run without the lock.
            deltaAccumulator_ += delta;
            partial = deltaAccumulator_;
        }
        events_->yield(RealtimeASREvent::partialTranscript(std::move(partial)));
    } else if (*type == "transcription.segment" || *type == "transcription.done") {
        const std::string segment = resultText(json);
        if (!segment.empty()) {
            events_->yield(RealtimeASREvent::committedTranscript(segment));
        }
        // Cleared even when the message held no text, so the next delta starts a new partial.
        std::lock_guard lock(mutex_);
        deltaAccumulator_.clear();
    } else if (*type == "error") {
        std::string message = "Unknown error";
        std::string code;
        if (const auto error = json.find("error"); error != json.end() && error->is_object()) {
            message = RealtimeJson::stringMember(*error, "message").value_or("Unknown error");
            code = RealtimeJson::stringMember(*error, "code").value_or("");
        }
        events_->yield(RealtimeASREvent::error(errorFromCode(code, std::move(message))));
    }
}

}  // namespace dictova
