// Stand-ins for the settings and history features until they exist: each holds only
// what the root feature reads or sends of it. AppFeature names them through one alias each,
// so the real feature replaces its stand-in there.
#pragma once

#include <ostream>
#include <variant>

#include "arch/Dependencies.h"
#include "arch/Effect.h"

namespace dictova {

struct SettingsPlaceholderFeature {
    struct State {
        // Ask the settings screen to flash its speech-model or cloud-transcription section.
        bool shouldFlashModelSection = false;
        bool shouldFlashCloudSection = false;
        bool operator==(const State&) const = default;
    };
    // A view binding's change of one flag.
    struct Binding {
        enum class Field { shouldFlashModelSection, shouldFlashCloudSection };
        Field field = Field::shouldFlashModelSection;
        bool value = false;
        bool operator==(const Binding&) const = default;
    };
    using Action = std::variant<Binding>;

    static Effect<Action> reduce(State& state, const Action& action, const Dependencies&) {
        const auto& binding = std::get<Binding>(action);
        (binding.field == Binding::Field::shouldFlashModelSection ? state.shouldFlashModelSection
                                                                  : state.shouldFlashCloudSection) =
            binding.value;
        return Effect<Action>::none();
    }
};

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

inline std::ostream& operator<<(std::ostream& out, const SettingsPlaceholderFeature::State& s) {
    return out << "{shouldFlashModelSection " << s.shouldFlashModelSection
               << ", shouldFlashCloudSection " << s.shouldFlashCloudSection << "}";
}
inline std::ostream& operator<<(std::ostream& out, const HistoryPlaceholderFeature::State&) {
    return out << "{}";
}

}  // namespace dictova
