// Whether Dictova is the application the user is working in: one of its windows is active.
#pragma once

#include <string_view>

#include "arch/Operation.h"

namespace dictova {

struct ApplicationStateClient {
    static constexpr std::string_view key = "applicationState";

    Operation<bool()> isActive{"ApplicationStateClient.isActive", false};

    static ApplicationStateClient testValue() { return {}; }
};

}  // namespace dictova
