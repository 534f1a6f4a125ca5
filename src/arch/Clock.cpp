#include "arch/Clock.h"

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "arch/IdleWait.h"

namespace dictova {

Clock::Instant ContinuousClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

bool ContinuousClock::sleep(Duration duration, std::stop_token stop) {
    const Instant deadline = now() + duration;
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    IdleWait idle;
    // Waits run on the monotonic clock, which stops during suspend; short slices
    // let the boot-time deadline catch up after a resume.
    constexpr Duration slice = std::chrono::seconds(1);
    for (;;) {
        if (stop.stop_requested()) {
            return false;
        }
        const Duration remaining = deadline - now();
        if (remaining <= Duration::zero()) {
            return true;
        }
        wake.wait_for(lock, stop, std::min(remaining, slice), [] { return false; });
    }
}

}  // namespace dictova
