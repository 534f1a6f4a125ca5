/*
 * Turns realtime events into single lines of text and collects them from a stream until an
 * expected line or a deadline is reached. The collector describes each event as it arrives and
 * compares that text, so a caller names the event to stop at in the form it will see in the list.
 */
#include "RealtimeTestSupport.h"

#include <variant>

namespace dictova {

std::string describe(const RealtimeASREvent& event) {
    // There is no catch-all overload, so a new kind of event does not compile until it is given a
    // text here.
    struct Visitor {
        std::string operator()(const RealtimeASREvent::SessionStarted& e) const {
            return "started:" + e.sessionId;
        }
        std::string operator()(const RealtimeASREvent::PartialTranscript& e) const {
            return "partial:" + e.text;
        }
        std::string operator()(const RealtimeASREvent::CommittedTranscript& e) const {
            return "committed:" + e.text;
        }
        std::string operator()(const RealtimeASREvent::Error& e) const {
            // Indexed by the number of the error kind, so the names must stay in the order of
            // RealtimeASRError::Kind and cover each of its values.
            static const char* kinds[] = {"authError",      "quotaExceeded", "rateLimited",
                                          "sessionExpired", "serverError",   "connectionFailed"};
            return std::string("error:") + kinds[static_cast<int>(e.error.kind())] + ":" +
                   e.error.message();
        }
        std::string operator()(const RealtimeASREvent::Disconnected&) const {
            return "disconnected";
        }
    };
    return std::visit(Visitor{}, event.value);
}

std::vector<std::string> eventsUntil(AsyncStream<RealtimeASREvent>& events, const std::string& last,
                                     std::chrono::milliseconds timeout) {
    std::vector<std::string> seen;
    // One deadline for the whole call rather than one per event: if the first event takes 4 of 10
    // seconds, the next may take 6 at most. The steady clock is unaffected by changes to the
    // system time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const auto event = events.next(left);
        // Gives back what has been seen so far. The caller's comparison then shows the events that
        // are missing.
        if (!event) {
            break;
        }
        // Added before the comparison, so the list includes the event that ends it.
        seen.push_back(describe(*event));
        if (seen.back() == last) {
            break;
        }
    }
    return seen;
}

}  // namespace dictova
