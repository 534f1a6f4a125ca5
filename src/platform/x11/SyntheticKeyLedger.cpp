/*
 * Keeps a locked, time-ordered list of posted key events, which the key monitor checks its
 * incoming events against.
 */
#include "platform/x11/SyntheticKeyLedger.h"

#include "core/common/Immortal.h"

namespace dictova {

SyntheticKeyLedger& SyntheticKeyLedger::shared() {
    static Immortal<SyntheticKeyLedger> ledger;
    return ledger.get();
}

void SyntheticKeyLedger::expect(std::uint32_t keycode, bool press) {
    std::lock_guard lock(mutex_);
    forgetOld();
    entries_.push_back({keycode, press, std::chrono::steady_clock::now()});
}

bool SyntheticKeyLedger::claim(std::uint32_t keycode, bool press) {
    std::lock_guard lock(mutex_);
    forgetOld();
    // Erases the oldest match only, so two identical posted presses need two claims.
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->keycode == keycode && it->press == press) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

// Leaves the entry in place, so the monitor can check the source device before it claims.
bool SyntheticKeyLedger::isExpected(std::uint32_t keycode, bool press) {
    std::lock_guard lock(mutex_);
    forgetOld();
    for (const auto& entry : entries_) {
        if (entry.keycode == keycode && entry.press == press) {
            return true;
        }
    }
    return false;
}

// Call with mutex_ held. Stopping at the first fresh entry suffices, as expect appends in time
// order.
void SyntheticKeyLedger::forgetOld() {
    const auto oldest = std::chrono::steady_clock::now() - lifetime;
    while (!entries_.empty() && entries_.front().posted < oldest) {
        entries_.pop_front();
    }
}

}  // namespace dictova
