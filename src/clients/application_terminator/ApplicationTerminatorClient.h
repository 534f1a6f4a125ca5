#pragma once

#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"

namespace dictova {

// Ends the application the orderly way: the event loop quits after the clean-up that
// quitting runs (the recorder, pending document writes). Callable from any thread.
struct ApplicationTerminatorClient {
    static constexpr std::string_view key = DependencyKeys::applicationTerminator;

    Operation<void()> terminate{"ApplicationTerminatorClient.terminate"};

    static ApplicationTerminatorClient testValue() { return {}; }
};

}  // namespace dictova
