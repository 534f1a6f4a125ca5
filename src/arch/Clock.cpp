#include "arch/Clock.h"

#include <time.h>

#include <algorithm>

namespace dictova {

Clock::Instant ContinuousClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

bool ContinuousClock::sleep(Duration duration, const CancelToken& token) {
    const Instant deadline = now() + duration;
    // Waits run on the monotonic clock, which stops during suspend; short slices
    // let the boot-time deadline catch up after a resume.
    constexpr Duration slice = std::chrono::seconds(1);
    for (;;) {
        if (token.isCancelled()) {
            return false;
        }
        const Duration remaining = deadline - now();
        if (remaining <= Duration::zero()) {
            return true;
        }
        if (token.waitFor(std::min(remaining, slice))) {
            return false;
        }
    }
}

}  // namespace dictova
