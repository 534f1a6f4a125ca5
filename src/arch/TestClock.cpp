/*
 * Sleeping threads register a deadline in a shared table and block until advance() marks them
 * woken or their stop token marks them cancelled. advance() steps from deadline to deadline; after
 * each step it waits until the woken threads have erased their entries, then runs the settle hook.
 * One mutex guards the time, the table and the hook.
 */
#include "arch/TestClock.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "arch/IdleWait.h"

namespace dictova {

struct TestClock::State {
    struct Sleeper {
        Instant deadline;
        bool woken = false;
        bool cancelled = false;
        // The sleeping effect's idle mark, ended by the advance that wakes it.
        IdleWait* idle = nullptr;
    };
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    Instant now;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, Sleeper> sleepers;
    std::function<void()> settleHook;

    // Call with the mutex held. Woken or cancelled entries stay in the table until their threads
    // erase them, so its size would count too many.
    std::size_t asleep() const {
        std::size_t count = 0;
        for (const auto& [id, sleeper] : sleepers) {
            count += (!sleeper.woken && !sleeper.cancelled) ? 1 : 0;
        }
        return count;
    }
};

TestClock::TestClock(Instant start) : state_(std::make_shared<State>()) {
    state_->now = start;
}

Clock::Instant TestClock::now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

bool TestClock::sleep(Duration duration, std::stop_token stop) {
    if (duration <= Duration::zero()) {
        return !stop.stop_requested();
    }
    // This reference keeps the mutex and the table alive if the clock is destroyed during the
    // sleep.
    std::shared_ptr<State> state = state_;
    // The effect counts as idle only once its deadline is registered: a TestStore that saw it
    // idle earlier could move the clock past a deadline that does not exist yet.
    std::optional<IdleWait> idle;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(state->mutex);
        id = ++state->nextId;
        idle.emplace();
        state->sleepers.emplace(id, State::Sleeper{state->now + duration, false, false, &*idle});
    }
    state->changed.notify_all();
    bool completed = false;
    {
        // Runs at once when `stop` is already requested; its destructor waits for a
        // run under way, so it ends before the lock below is taken again.
        std::stop_callback onStop(stop, [state, id] {
            {
                std::lock_guard lock(state->mutex);
                if (auto it = state->sleepers.find(id); it != state->sleepers.end()) {
                    // Only flagged, not erased: the waiting thread still looks its entry up with
                    // at(), which throws for a missing id.
                    it->second.cancelled = true;
                }
            }
            state->changed.notify_all();
        });
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] {
            const auto& sleeper = state->sleepers.at(id);
            return sleeper.woken || sleeper.cancelled;
        });
        // A stop that arrives after the wake leaves `woken` set, so the sleep still counts as
        // completed.
        completed = state->sleepers.at(id).woken;
    }
    {
        std::lock_guard lock(state->mutex);
        state->sleepers.erase(id);
    }
    state->changed.notify_all();
    return completed;
}

void TestClock::advance(Duration duration) {
    std::unique_lock lock(state_->mutex);
    const Instant target = state_->now + duration;
    // With sleepers due at 1 s and 2 s, advance(3 s) from zero stops at 1 s and 2 s, then finds
    // none due and sets 3 s. The search restarts each round to include sleeps begun meanwhile.
    for (;;) {
        std::optional<Instant> next;
        for (const auto& [id, sleeper] : state_->sleepers) {
            if (!sleeper.woken && !sleeper.cancelled && sleeper.deadline <= target &&
                (!next || sleeper.deadline < *next)) {
                next = sleeper.deadline;
            }
        }
        if (!next) {
            state_->now = target;
            return;
        }
        state_->now = std::max(state_->now, *next);
        std::vector<std::uint64_t> woken;
        for (auto& [id, sleeper] : state_->sleepers) {
            if (!sleeper.woken && !sleeper.cancelled && sleeper.deadline <= state_->now) {
                sleeper.woken = true;
                // Ended here, not by the sleeper, so the effect stops counting as idle before its
                // thread gets to run. The pointer is valid because the sleeper erases its entry
                // before its `idle` goes away.
                sleeper.idle->end();
                woken.push_back(id);
            }
        }
        state_->changed.notify_all();
        state_->changed.wait(lock, [&] {
            for (auto id : woken) {
                if (state_->sleepers.contains(id)) {
                    return false;
                }
            }
            return true;
        });
        auto hook = state_->settleHook;
        // The hook runs unlocked because sleep() and now() take this same mutex.
        lock.unlock();
        if (hook) {
            hook();
        }
        lock.lock();
    }
}

std::size_t TestClock::sleeperCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->asleep();
}

bool TestClock::waitForSleepers(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->asleep() >= count; });
}

void TestClock::setSettleHook(std::function<void()> hook) {
    std::lock_guard lock(state_->mutex);
    state_->settleHook = std::move(hook);
}

}  // namespace dictova
