#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace dictova {

// The system's words for a failed call ("No space left on device") without the paths a file
// error's message names, which are private; any other error as it describes itself.
inline std::string errorCause(const std::exception& error) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return system->code().message();
    }
    return error.what();
}

}  // namespace dictova
