/*
 * Carries what a realtime transcription session reports as one value type: an event wraps a
 * variant with one alternative per kind of news, and a failure travels inside it as an ordinary
 * exception object that can also be thrown. The static functions build both types, so callers need
 * not spell out the kind or the alternative. An error keeps its kind and bare message beside the
 * prefixed text of what().
 */
#pragma once

#include <stdexcept>
#include <string>
#include <variant>

namespace dictova {

// An error reported by a realtime cloud transcription session. The message is the vendor's
// own text (for connectionFailed: the underlying error's description); what() is the text
// shown to the user.
class RealtimeASRError : public std::runtime_error {
  public:
    enum class Kind {
        authError,
        quotaExceeded,
        rateLimited,
        sessionExpired,
        serverError,
        connectionFailed
    };

    // Has to stay non-explicit: the factories below return braced lists, which an explicit
    // constructor would reject.
    RealtimeASRError(Kind kind, std::string message);

    static RealtimeASRError authError(std::string message) {
        return {Kind::authError, std::move(message)};
    }
    static RealtimeASRError quotaExceeded(std::string message) {
        return {Kind::quotaExceeded, std::move(message)};
    }
    static RealtimeASRError rateLimited(std::string message) {
        return {Kind::rateLimited, std::move(message)};
    }
    static RealtimeASRError sessionExpired(std::string message) {
        return {Kind::sessionExpired, std::move(message)};
    }
    static RealtimeASRError serverError(std::string message) {
        return {Kind::serverError, std::move(message)};
    }
    // Keeps only a copy of the text, so `underlying` may go away afterwards and its type is lost.
    // If it is itself a RealtimeASRError its prefix stays in the message, as in "Connection
    // failed: Auth error: ...".
    static RealtimeASRError connectionFailed(const std::exception& underlying) {
        return {Kind::connectionFailed, underlying.what()};
    }

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    std::string errorDescription() const { return what(); }

  private:
    Kind kind_;
    std::string message_;
};

// The events a realtime transcription service delivers while audio streams to it.
struct RealtimeASREvent {
    struct SessionStarted {
        std::string sessionId;
    };
    struct PartialTranscript {
        std::string text;
    };
    struct CommittedTranscript {
        std::string text;
    };
    struct Error {
        RealtimeASRError error;
    };
    struct Disconnected {};

    // Partial and committed text are separate types with the same content, so a visitor tells them
    // apart by type alone. A default-constructed event holds the first alternative, a
    // SessionStarted with an empty id.
    std::variant<SessionStarted, PartialTranscript, CommittedTranscript, Error, Disconnected> value;

    static RealtimeASREvent sessionStarted(std::string sessionId) {
        return {SessionStarted{std::move(sessionId)}};
    }
    static RealtimeASREvent partialTranscript(std::string text) {
        return {PartialTranscript{std::move(text)}};
    }
    static RealtimeASREvent committedTranscript(std::string text) {
        return {CommittedTranscript{std::move(text)}};
    }
    static RealtimeASREvent error(RealtimeASRError error) { return {Error{std::move(error)}}; }
    static RealtimeASREvent disconnected() { return {Disconnected{}}; }
};

}  // namespace dictova
