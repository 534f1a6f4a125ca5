// Stand-ins for the history and home features until they exist: each holds only
// what the root feature reads or sends of it. AppFeature names them through one alias each,
// so the real feature replaces its stand-in there.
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

struct HomePlaceholderFeature {
    struct State {
        bool operator==(const State&) const = default;
    };
    struct NavigateToSettings {
        bool operator==(const NavigateToSettings&) const = default;
    };
    struct NavigateToStyle {
        bool operator==(const NavigateToStyle&) const = default;
    };
    struct NavigateToModelDownload {
        bool operator==(const NavigateToModelDownload&) const = default;
    };
    using Action = std::variant<NavigateToSettings, NavigateToStyle, NavigateToModelDownload>;

    static Effect<Action> reduce(State&, const Action&, const Dependencies&) {
        return Effect<Action>::none();
    }
};

inline std::ostream& operator<<(std::ostream& out, const HistoryPlaceholderFeature::State&) {
    return out << "{}";
}
inline std::ostream& operator<<(std::ostream& out, const HomePlaceholderFeature::State&) {
    return out << "{}";
}

}  // namespace dictova
