// The example feature of the state-management tests: a timer that counts seconds,
// stops and restarts, and a stopwatch that composes it.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <variant>

#include "arch/Dependencies.h"
#include "arch/Effect.h"
#include "arch/Overloaded.h"
#include "arch/Scope.h"

namespace dictova::archtest {

// A timer whose reducer changes the state at once and leaves the waiting to an effect. The effect
// never touches the state: each second it sends a Tick, which comes back through reduce.
struct TimerFeature {
    struct State {
        int count = 0;
        bool isRunning = false;
        bool operator==(const State&) const = default;
        // Booleans print as 0 or 1. TestStoreTest spells out this exact form in its expected
        // messages, so a change here breaks those.
        friend std::ostream& operator<<(std::ostream& out, const State& state) {
            return out << "{count " << state.count << ", running " << state.isRunning << "}";
        }
    };

    struct Start {
        bool operator==(const Start&) const = default;
    };
    struct Stop {
        bool operator==(const Stop&) const = default;
    };
    struct Tick {
        bool operator==(const Tick&) const = default;
    };
    using Action = std::variant<Start, Stop, Tick>;

    // The one ID under which Start registers its effect and Stop cancels it. TimerSheetFeature
    // uses it too when it dismisses the timer.
    enum class CancelID { timer };

    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies) {
        return std::visit(
            Overloaded{
                [&](const Start&) {
                    state.isRunning = true;
                    // The clock is copied into the closure because the effect goes on after reduce
                    // has returned, when the dependencies reference may no longer be valid.
                    return Effect<Action>::run([clock = dependencies.clock()](
                                                   Send<Action> send, std::stop_token stop) {
                               // A false from sleep is the way out of this loop, so the stop token
                               // has to be handed to it for a cancel to take effect.
                               while (clock->sleep(std::chrono::seconds(1), stop)) {
                                   send(Tick{});
                               }
                           })
                        .cancellable(CancelID::timer, true);
                },
                [&](const Stop&) {
                    // The count stays, so a later start goes on from it.
                    state.isRunning = false;
                    return Effect<Action>::cancel(CancelID::timer);
                },
                [&](const Tick&) {
                    ++state.count;
                    return Effect<Action>::none();
                },
            },
            action);
    }
};

// A parent: the timer and the laps taken. The third lap stops the timer through
// the child's own action.
struct StopwatchFeature {
    struct State {
        TimerFeature::State timer;
        int laps = 0;
        bool operator==(const State&) const = default;
    };

    // Wraps a child action so that it can travel as one of the parent's; the scope unwraps it for
    // the child's reducer.
    struct Timer {
        TimerFeature::Action action;
        bool operator==(const Timer&) const = default;
    };
    struct Lap {
        bool operator==(const Lap&) const = default;
    };
    using Action = std::variant<Timer, Lap>;

    // Ties the child's state member to the wrapping action. The reducer and a child store both use
    // this one definition, so they cannot drift apart.
    static Scope<StopwatchFeature, TimerFeature> timerScope() {
        return scope<StopwatchFeature, TimerFeature, Timer>(&State::timer);
    }

    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies) {
        auto effect = timerScope().reduce(state, action, dependencies);
        // The test order matters: laps grows only for a Lap. Laps one and two add nothing, the
        // third sends the stop, and a fourth makes 4, which is not 3, so the stop is not sent
        // again.
        if (std::holds_alternative<Lap>(action) && ++state.laps == 3) {
            // Appended, so that the child's own effect is kept.
            effect.append(Effect<Action>::send(Timer{TimerFeature::Stop{}}));
        }
        return effect;
    }
};

// A parent that shows a timer only at times.
struct TimerSheetFeature {
    struct State {
        // Empty while no timer is shown; a Timer action that arrives then is reported by the
        // scope.
        std::optional<TimerFeature::State> timer;
        bool operator==(const State&) const = default;
    };

    struct Present {
        bool operator==(const Present&) const = default;
    };
    struct Dismiss {
        bool operator==(const Dismiss&) const = default;
    };
    struct Timer {
        TimerFeature::Action action;
        bool operator==(const Timer&) const = default;
    };
    using Action = std::variant<Present, Dismiss, Timer>;

    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies) {
        // The child goes first, while its state is still there; Present and Dismiss change the
        // optional only afterwards.
        auto effect = scope<TimerSheetFeature, TimerFeature, Timer>(&State::timer)
                          .reduce(state, action, dependencies);
        if (std::holds_alternative<Present>(action)) {
            state.timer = TimerFeature::State{};
        } else if (std::holds_alternative<Dismiss>(action)) {
            state.timer.reset();
            // Clearing the state does not end the effect. Without this cancel the timer would go
            // on sending ticks to a child that is gone.
            effect.append(Effect<Action>::cancel(TimerFeature::CancelID::timer));
        }
        return effect;
    }
};

}  // namespace dictova::archtest
