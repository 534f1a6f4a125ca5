/*
 * Keeps one dictation's stop, cancel and discard off the resources of another. Two process-wide
 * seats, one for the recorder and one for the local streaming run, remember by weak pointer which
 * dictation holds them, and a stop callback runs when heldBy agrees. Each dictation's own flags
 * record what was abandoned, closed or settled, and changed_ wakes the effects waiting on them.
 * Where both locks are needed, the seat's is taken before mutex_; keeping that order avoids a
 * deadlock.
 */
#include "features/transcription/LiveDictation.h"

namespace dictova::dictation {
namespace {

// One physical resource and the known dictation it serves, if any. A dictation that has gone
// (its state and effects ended) holds nothing any more.
struct Seat {
    std::mutex mutex;
    std::weak_ptr<const LiveDictation> owner;

    bool heldBy(const LiveDictation& dictation) const {
        const auto holder = owner.lock();
        // A known dictation must be the holder itself; an unknown one passes while no holder is
        // alive, an expired weak pointer counting as none.
        return dictation.isKnown() ? holder.get() == &dictation : holder == nullptr;
    }
};

Seat& recorderSeat() {
    static Seat* seat = new Seat();  // NOLINT: effects may still end during exit
    return *seat;
}

Seat& localRunSeat() {
    static Seat* seat = new Seat();  // NOLINT: as above
    return *seat;
}

}  // namespace

std::shared_ptr<LiveDictation> LiveDictation::make() {
    return std::shared_ptr<LiveDictation>(new LiveDictation(true));
}

std::shared_ptr<LiveDictation> LiveDictation::unknown() {
    return std::shared_ptr<LiveDictation>(new LiveDictation(false));
}

void LiveDictation::abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

bool LiveDictation::isAbandoned() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

bool LiveDictation::startRecorder(const std::function<void()>& start,
                                  const std::function<void()>& endEarlier) {
    // Declared before the seat's lock and so destroyed after it: waiters wake once the seat is
    // free, also when `start` throws.
    struct SettleAtEnd {
        LiveDictation& live;
        ~SettleAtEnd() { live.recorderSettled(); }
    } settleAtEnd{*this};
    Seat& seat = recorderSeat();
    std::lock_guard seatLock(seat.mutex);
    {
        std::lock_guard lock(mutex_);
        if (abandoned_ || recorderClosed_) {
            return false;
        }
        recorderStarted_ = true;
    }
    if (const auto earlier = seat.owner.lock(); earlier && earlier.get() != this) {
        endEarlier();
    }
    // Set before `start` runs, so that a stop still reaches the recorder if `start` throws part
    // way. Both callbacks run under the seat's lock and must not call back into startRecorder() or
    // stopRecorder().
    seat.owner = weak_from_this();
    start();
    return true;
}

void LiveDictation::recorderSettled() {
    {
        std::lock_guard lock(mutex_);
        recorderSettled_ = true;
    }
    changed_.notify_all();
}

bool LiveDictation::settledFor(std::stop_token stop, bool LiveDictation::*flag) {
    std::unique_lock lock(mutex_);
    // Answers the flag's value, so false means the stop came first; a flag already set answers
    // true even after a stop request.
    return changed_.wait(lock, stop, [&] { return this->*flag; });
}

bool LiveDictation::waitForRecorder(std::stop_token stop) {
    if (!known_) {
        return !stop.stop_requested();
    }
    if (!settledFor(std::move(stop), &LiveDictation::recorderSettled_)) {
        return false;
    }
    std::lock_guard lock(mutex_);
    return recorderStarted_;
}

std::filesystem::path LiveDictation::stopRecorder(
    const std::function<std::filesystem::path()>& stop) {
    Seat& seat = recorderSeat();
    std::lock_guard seatLock(seat.mutex);
    {
        std::lock_guard lock(mutex_);
        // Closed even when the seat is not held: a start that has not run yet is refused from here
        // on.
        recorderClosed_ = true;
    }
    if (!seat.heldBy(*this)) {
        return {};
    }
    // Released before `stop`, so a second stop of a known dictation finds nothing held.
    seat.owner.reset();
    return stop();
}

bool LiveDictation::claimLocalRun() {
    Seat& seat = localRunSeat();
    std::lock_guard seatLock(seat.mutex);
    {
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            return false;
        }
    }
    seat.owner = weak_from_this();
    return true;
}

void LiveDictation::endLocalRun(const std::function<void()>& stop) {
    Seat& seat = localRunSeat();
    std::lock_guard seatLock(seat.mutex);
    if (!seat.heldBy(*this)) {
        return;
    }
    seat.owner.reset();
    stop();
}

template <class Slot, class Session>
bool LiveDictation::adoptInto(Slot& slot, Session session) {
    {
        // The test and the store share one lock: a session is either stored before abandon() and
        // can be found afterwards, or refused and left to the caller.
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            return false;
        }
        slot = std::move(session);
        sessionSettled_ = true;
    }
    changed_.notify_all();
    return true;
}

bool LiveDictation::adopt(SystemASRStreamingSession session) {
    return adoptInto(systemSession_, std::move(session));
}

bool LiveDictation::adopt(std::shared_ptr<RealtimeASREventStream> session) {
    return adoptInto(realtimeSession_, std::move(session));
}

void LiveDictation::sessionSettled() {
    {
        std::lock_guard lock(mutex_);
        sessionSettled_ = true;
    }
    changed_.notify_all();
}

std::optional<SystemASRStreamingSession> LiveDictation::systemSession(std::stop_token stop) {
    if (!settledFor(std::move(stop), &LiveDictation::sessionSettled_)) {
        return std::nullopt;
    }
    return adoptedSystemSession();
}

std::shared_ptr<RealtimeASREventStream> LiveDictation::realtimeSession(std::stop_token stop) {
    if (!settledFor(std::move(stop), &LiveDictation::sessionSettled_)) {
        return nullptr;
    }
    return adoptedRealtimeSession();
}

std::optional<SystemASRStreamingSession> LiveDictation::adoptedSystemSession() const {
    std::lock_guard lock(mutex_);
    return systemSession_;
}

std::shared_ptr<RealtimeASREventStream> LiveDictation::adoptedRealtimeSession() const {
    std::lock_guard lock(mutex_);
    return realtimeSession_;
}

}  // namespace dictova::dictation
