// Stand-in for the history feature until it exists: it holds only what the root feature
// reads or sends of it. AppFeature names it through an alias, so the real feature replaces
// its stand-in there.
#pragma once

#include <ostream>
#include <variant>

#include "arch/Dependencies.h"
#include "arch/Effect.h"

namespace dictova {

struct HistoryPlaceholderFeature {
    struct State {
        bool operator==(const State&) const = default;
    };
    struct NavigateToSettings {
        bool operator==(const NavigateToSettings&) const = default;
    };
    using Action = std::variant<NavigateToSettings>;

    static Effect<Action> reduce(State&, const Action&, const Dependencies&) {
        return Effect<Action>::none();
    }
};

inline std::ostream& operator<<(std::ostream& out, const HistoryPlaceholderFeature::State&) {
    return out << "{}";
}

}  // namespace dictova
