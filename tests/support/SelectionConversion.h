// Asking the owner of an X selection for its contents, as an application fetching a paste
// does. Brings in Xlib: include it after other headers (its macros None, Bool, Status clash).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <X11/Xlib.h>

namespace dictova::testing {

// Asks for `selection` as `target` into `property` of `window`, as of `time`, and reads the
// answer from there. `nextSelectionNotify` waits for the SelectionNotify event; it is false when
// none came. The answer's bytes, or nothing when none came or the owner refused.
std::optional<std::string> convertSelection(
    Display* display, Window window, const char* selection, const char* target,
    const char* property, Time time, const std::function<bool(XEvent&)>& nextSelectionNotify);

}  // namespace dictova::testing
