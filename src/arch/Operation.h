// One operation of a client record. The signature is written once:
//
//     struct SoundEffectsClient {
//         static constexpr std::string_view key = DependencyKeys::soundEffects;
//         Operation<void(SoundEffect)> play{"SoundEffectsClient.play"};
//         Operation<bool()> isEnabled{"SoundEffectsClient.isEnabled", true};
//         static SoundEffectsClient testValue() { return {}; }
//     };
//
// A record built without an implementation reports "Unimplemented: '<name>'"
// through the issue reporter (a test failure under tests) and answers the
// neutral value it was given, or a default-constructed one. Live values and
// fakes assign a callable: `client.play = [](SoundEffect) { ... };`.
#pragma once

#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "arch/Unimplemented.h"

namespace dictova {

template <class Signature>
class Operation;

template <class R, class... Args>
class Operation<R(Args...)> {
  public:
    using Function = std::function<R(Args...)>;

    explicit Operation(std::string_view name)
        : function_(unimplemented<R(Args...)>(name)) {}

    template <class Neutral>
        requires(!std::is_void_v<R> && std::is_constructible_v<R, Neutral>)
    Operation(std::string_view name, Neutral neutral)
        : function_(unimplemented<R(Args...)>(name, std::move(neutral))) {}

    template <class F>
        requires(std::is_invocable_r_v<R, F&, Args...> &&
                 !std::is_same_v<std::decay_t<F>, Operation>)
    Operation& operator=(F&& implementation) {
        function_ = Function(std::forward<F>(implementation));
        return *this;
    }

    R operator()(Args... args) const { return function_(std::forward<Args>(args)...); }

    const Function& function() const { return function_; }

  private:
    Function function_;
};

}  // namespace dictova
