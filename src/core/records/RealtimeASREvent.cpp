/*
 * Builds the text shown for a realtime transcription error: a fixed prefix chosen by the error's
 * kind, followed by the message.
 */
#include "core/records/RealtimeASREvent.h"

namespace dictova {
namespace {

const char* prefixOf(RealtimeASRError::Kind kind) {
    switch (kind) {
        case RealtimeASRError::Kind::authError:
            return "Auth error: ";
        case RealtimeASRError::Kind::quotaExceeded:
            return "Quota exceeded: ";
        case RealtimeASRError::Kind::rateLimited:
            return "Rate limited: ";
        case RealtimeASRError::Kind::sessionExpired:
            return "Session expired: ";
        case RealtimeASRError::Kind::serverError:
            return "Server error: ";
        case RealtimeASRError::Kind::connectionFailed:
            return "Connection failed: ";
    }
    return "Server error: ";
}

}  // namespace

// The base is initialised first, so `message` is still whole when the prefix is joined to it and
// is moved from only afterwards. Kind rateLimited with "slow down" gives a what() of "Rate
// limited: slow down" and a message() of "slow down".
RealtimeASRError::RealtimeASRError(Kind kind, std::string message)
    : std::runtime_error(prefixOf(kind) + message), kind_(kind), message_(std::move(message)) {}

}  // namespace dictova
