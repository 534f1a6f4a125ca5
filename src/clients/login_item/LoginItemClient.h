// Starting Dictova when the user logs in: an XDG autostart entry on Linux.
#pragma once

#include <stdexcept>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"

namespace dictova {

// The entry could not be written or removed; what() says why, for the log.
class LoginItemError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct LoginItemClient {
    static constexpr std::string_view key = "loginItem";

    // Both throw LoginItemError when the entry cannot be written or removed.
    Operation<void()> registerItem{"LoginItemClient.register"};
    Operation<void()> unregisterItem{"LoginItemClient.unregister"};
    // Whether the entry is in place now.
    Operation<bool()> isRegistered{"LoginItemClient.isRegistered", false};

    static LoginItemClient testValue() { return {}; }
};

}  // namespace dictova
