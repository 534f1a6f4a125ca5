/*
 * Reads the system clock as fractional seconds since 1970 and shifts them to the 2001 reference
 * date.
 */
#include "core/values/Date.h"

#include <chrono>

namespace dictova {

Date Date::now() {
    using namespace std::chrono;
    const auto sinceEpoch = duration<double>(system_clock::now().time_since_epoch());
    return fromUnix(sinceEpoch.count());
}

}  // namespace dictova
