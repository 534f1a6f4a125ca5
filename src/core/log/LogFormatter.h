#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/log/LogArgument.h"

namespace dictova {

// The text written for a value kept out of the log.
inline constexpr std::string_view kLogPrivatePlaceholder = "<private>";
inline constexpr std::string_view kLogMissingArgumentPlaceholder = "<missing argument>";

// Formats a printf-style message with the unified log's decorations:
// "%{public}s", "%{private}@", "%{bool}d", "%{public}.2f" and the like.
//
// Privacy follows the system's rules: a value marked private, and a string or
// object not marked public, is written as "<private>"; numbers and booleans are
// written unless marked private. `revealPrivate` writes everything in the clear.
//
// The types of the arguments are known, so length modifiers (l, ll, z, ...) only
// have to be accepted. A missing argument or one that cannot stand for its
// specifier is written as a visible placeholder; extra arguments are ignored.
std::string formatLogMessage(std::string_view format, std::span<const LogArgument> arguments,
                             bool revealPrivate);

// Convenience for tests and one-off callers.
template <class... A>
std::string formatLog(bool revealPrivate, std::string_view format, const A&... args) {
    const LogArgument list[sizeof...(A) + 1] = {makeLogArgument(args)...,
                                                LogArgument::boolean(false)};
    return formatLogMessage(format, std::span<const LogArgument>(list, sizeof...(A)),
                            revealPrivate);
}

}  // namespace dictova
