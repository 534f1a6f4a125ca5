// The program's version, as the build names it (the CMake project's version).
#pragma once

#include <string_view>

namespace dictova {

// "0.1.0": what the About view shows and the update check compares.
std::string_view appVersion();

}  // namespace dictova
