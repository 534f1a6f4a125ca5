/*
 * Streams speech to ElevenLabs over one WebSocket and turns the JSON answers into events.
 * connect() puts the session settings into the address's query and hands the opened socket to the
 * session, which reads it on its own thread and passes the texts to handleMessage. Audio goes the
 * other way on the caller's thread. The two directions share only the session and the event
 * stream, so the service keeps no lock of its own.
 */
#include "clients/streaming_transcription/ElevenLabsRealtimeService.h"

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

constexpr std::string_view defaultModel = "scribe_v2";
constexpr std::string_view path = "/v1/speech-to-text/realtime";
// The sample rate here, the one in sendAudio's frames and pcm_48000 in the query describe the same
// audio and must change together.
constexpr std::string_view commitFrame =
    R"({"message_type":"input_audio_chunk","audio_base_64":"","commit":true,"sample_rate":48000})";

}  // namespace

// The handler captures this and runs on the reading thread. session_ is declared last and so
// destroyed first, which ends that thread while events_ still exists.
ElevenLabsRealtimeService::ElevenLabsRealtimeService(RealtimeServiceEnvironment environment)
    : environment_(std::move(environment)),
      events_(std::make_shared<AsyncStream<RealtimeASREvent>>()),
      session_("[ElevenLabs]", events_, [this](const std::string& text) { handleMessage(text); }) {}

bool ElevenLabsRealtimeService::isConnected() const {
    return session_.isConnected();
}

int ElevenLabsRealtimeService::pendingChunks() const {
    return session_.pendingChunks();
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
    // An empty code counts as no language: the parameter is left out rather than sent blank.
    if (languageCode && !languageCode->empty()) {
        query.emplace_back("language_code", *languageCode);
    }
    session_.resetPendingChunks();
    // Checked before a socket is made, so a connect refused here has opened nothing and started no
    // thread.
    if (!RealtimeText::isWebSocketBase(base) || !environment_.openSocket) {
        throw RealtimeASRError::connectionFailed(std::runtime_error("Invalid URL"));
    }
    WebSocketRequest request;
    request.url = base + std::string(path) + "?" + QueryString::build(query);
    request.headers = {{"xi-api-key", apiKey}};
    session_.start(environment_.openSocket(request));
    log().notice("[ElevenLabs] WebSocket connected to %{public}s", RealtimeText::hostOf(base));
}

// With commit true the audio argument is ignored and the fixed frame goes out uncounted, so a full
// queue cannot drop it. Otherwise the chunk counts as one pending send: with 50 already waiting,
// the next is dropped without an error.
void ElevenLabsRealtimeService::sendAudio(std::string_view audio, bool commit) {
    if (commit) {
        session_.sendControl(std::string(commitFrame));
        return;
    }
    // Capturing the view without copying its bytes works because sendCounted runs the callback
    // before it returns.
    session_.sendCounted(maxPendingChunks, [audio](WebSocketConnection& socket) {
        socket.sendText(R"({"message_type":"input_audio_chunk","audio_base_64":")" +
                        Base64::encode(audio) + R"(","commit":false,"sample_rate":48000})");
    });
}

void ElevenLabsRealtimeService::disconnect() {
    session_.stop();
    log().notice("[ElevenLabs] Disconnected");
}

void ElevenLabsRealtimeService::handleMessage(const std::string& text) {
    // Parsing is told not to throw: malformed text gives a discarded value, which is not an object
    // and ends in the log branch below. The receive loop catches only errors of the read itself,
    // so an exception leaving this method would terminate the process.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    const auto type =
        json.is_object() ? RealtimeJson::stringMember(json, "message_type") : std::nullopt;
    if (!type) {
        log().error("[ElevenLabs] Unrecognized message: %{public}s",
                    RealtimeText::firstCharacters(text, 200));
        return;
    }
    log().debug("[ElevenLabs] Received event: %{public}s", *type);
    const auto member = [&](const char* name) { return RealtimeJson::stringMember(json, name); };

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
        // This and the following error branches only report: the socket stays with the session
        // until disconnect().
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
        // Without an error text the event's own type name becomes the message, for example
        // "insufficient_audio_activity".
        const std::string message = member("error").value_or(*type);
        log().error("[ElevenLabs] Input issue: %{public}s", message);
        events_->yield(RealtimeASREvent::error(RealtimeASRError::serverError(message)));
    } else {
        log().debug("[ElevenLabs] Unhandled event: %{public}s", *type);
    }
}

}  // namespace dictova
