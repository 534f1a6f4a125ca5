// Placeholder operations for client records built without them: each call
// reports "Unimplemented: 'SoundEffectsClient.play'" through the issue reporter
// (a test failure under tests) and returns a neutral value.
//
//     .play = unimplemented<void(SoundEffect)>("SoundEffectsClient.play"),
//     .microphoneStatus = unimplemented<PermissionStatus()>(
//         "PermissionClient.microphoneStatus", PermissionStatus::notDetermined),
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "arch/IssueReporting.h"

namespace dictova {

namespace detail {
template <class Signature>
struct Unimplemented;

template <class R, class... Args>
struct Unimplemented<R(Args...)> {
    template <class Neutral>
    static std::function<R(Args...)> make(std::string_view name, Neutral neutral) {
        return [message = "Unimplemented: '" + std::string(name) + "'",
                neutral = std::move(neutral)](Args...) -> R {
            reportIssue(message);
            if constexpr (!std::is_void_v<R>) {
                return R(neutral);
            }
        };
    }
};
}  // namespace detail

// Returns a default-constructed R (nothing for void).
template <class Signature>
std::function<Signature> unimplemented(std::string_view name) {
    using R = typename std::function<Signature>::result_type;
    if constexpr (std::is_void_v<R>) {
        return detail::Unimplemented<Signature>::make(name, 0);
    } else {
        return detail::Unimplemented<Signature>::make(name, R{});
    }
}

// Returns a copy of `neutral`.
template <class Signature, class Neutral>
std::function<Signature> unimplemented(std::string_view name, Neutral neutral) {
    return detail::Unimplemented<Signature>::make(name, std::move(neutral));
}

}  // namespace dictova
