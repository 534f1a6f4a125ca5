// A reducer that hands each case of its action to a function of its own, so a large
// reducer reads as a list of cases:
//
//     struct TimerFeature {
//         struct State { ... };
//         struct Start {};  struct Stop {};  struct Tick {};
//         using Action = std::variant<Start, Stop, Tick>;
//
//         static Effect<Action> reduce(State& state, const Action& action,
//                                      const Dependencies& dependencies) {
//             return dispatch<TimerFeature>(state, action, dependencies);
//         }
//         static Effect<Action> on(State&, const Start&, const Dependencies&);
//         static Effect<Action> on(State&, const Stop&, const Dependencies&);
//         static Effect<Action> on(State&, const Tick&, const Dependencies&);
//     };
//
// Each case needs an `on` of exactly that form; a missing one is a compile error
// that names the case.
#pragma once

#include <type_traits>
#include <variant>

#include "arch/Dependencies.h"
#include "arch/Effect.h"

namespace dictova {

template <class Feature>
Effect<typename Feature::Action> dispatch(typename Feature::State& state,
                                          const typename Feature::Action& action,
                                          const Dependencies& dependencies) {
    using State = typename Feature::State;
    using Action = typename Feature::Action;
    return std::visit(
        [&]<class Case>(const Case& value) -> Effect<Action> {
            using Handler = Effect<Action> (*)(State&, const Case&, const Dependencies&);
            static_assert(
                requires { static_cast<Handler>(&Feature::on); },
                "The feature has no `static Effect<Action> on(State&, const Case&, "
                "const Dependencies&)` for one of its action cases (named below)");
            return static_cast<Handler>(&Feature::on)(state, value, dependencies);
        },
        action);
}

}  // namespace dictova
