// Composition of features: a parent runs a child's reducer on a part of its state
// (the lens) for the actions that belong to the child (the case path), and lifts
// the child's effects back into its own actions (the embedding).
//
//     struct AppFeature {
//         struct State { SettingsFeature::State settings; ... };
//         struct Settings { SettingsFeature::Action action; };
//         using Action = std::variant<Settings, ...>;
//         static Scope<AppFeature, SettingsFeature> settingsScope() {
//             return scope<AppFeature, SettingsFeature, Settings>(&State::settings);
//         }
//     };
//     // in AppFeature::reduce:  return settingsScope().reduce(state, action, dependencies);
#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "arch/Dependencies.h"
#include "arch/Describe.h"
#include "arch/Effect.h"
#include "arch/IssueReporting.h"

namespace dictova {

template <class ParentFeature, class ChildFeature>
struct Scope {
    using ParentState = typename ParentFeature::State;
    using ParentAction = typename ParentFeature::Action;
    using ChildState = typename ChildFeature::State;
    using ChildAction = typename ChildFeature::Action;

    // The child's state inside the parent's; null while it is absent.
    std::function<ChildState*(ParentState&)> state;
    // The child's action inside a parent's action; null for the parent's other actions.
    std::function<const ChildAction*(const ParentAction&)> action;
    std::function<ParentAction(ChildAction)> embed;

    // Runs the child's reducer when `parentAction` is one of the child's.
    Effect<ParentAction> reduce(ParentState& parentState, const ParentAction& parentAction,
                                const Dependencies& dependencies) const {
        const ChildAction* childAction = action(parentAction);
        if (!childAction) {
            return Effect<ParentAction>::none();
        }
        ChildState* childState = state(parentState);
        if (!childState) {
            reportIssue("The action " + describe(*childAction) + " of " +
                        detail::demangledTypeName(typeid(ChildFeature)) +
                        " arrived while its state is absent");
            return Effect<ParentAction>::none();
        }
        return ChildFeature::reduce(*childState, *childAction, dependencies).map(embed);
    }
};

namespace detail {
template <class ParentFeature, class ChildFeature, class Case>
Scope<ParentFeature, ChildFeature> scopeThroughCase(
    std::function<typename ChildFeature::State*(typename ParentFeature::State&)> lens) {
    using ParentAction = typename ParentFeature::Action;
    using ChildAction = typename ChildFeature::Action;
    return {
        std::move(lens),
        [](const ParentAction& parent) -> const ChildAction* {
            const Case* wrapped = std::get_if<Case>(&parent);
            return wrapped ? &wrapped->action : nullptr;
        },
        [](ChildAction child) { return ParentAction(Case{std::move(child)}); },
    };
}
}  // namespace detail

// A child state held in `member`, its actions wrapped in the parent's action case
// `Case`, a struct whose one field `action` holds the child's action.
template <class ParentFeature, class ChildFeature, class Case>
Scope<ParentFeature, ChildFeature> scope(
    typename ChildFeature::State ParentFeature::State::*member) {
    return detail::scopeThroughCase<ParentFeature, ChildFeature, Case>(
        [member](typename ParentFeature::State& parent) { return &(parent.*member); });
}

// A child state that is present only at times (a presented sheet, a running download).
template <class ParentFeature, class ChildFeature, class Case>
Scope<ParentFeature, ChildFeature> scope(
    std::optional<typename ChildFeature::State> ParentFeature::State::*member) {
    return detail::scopeThroughCase<ParentFeature, ChildFeature, Case>(
        [member](typename ParentFeature::State& parent) {
            auto& child = parent.*member;
            return child ? &*child : nullptr;
        });
}

}  // namespace dictova
