#pragma once

#include "clients/frontmost_application/FrontmostApplicationClient.h"

namespace dictova {

// Asks the X display named by $DISPLAY at each call.
FrontmostApplicationClient frontmostApplicationClientLive();

}  // namespace dictova
