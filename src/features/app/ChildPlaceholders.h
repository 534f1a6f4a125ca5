// Stand-ins for the settings and home features until they exist: each holds only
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

inline std::ostream& operator<<(std::ostream& out, const SettingsPlaceholderFeature::State& s) {
    return out << "{shouldFlashModelSection " << s.shouldFlashModelSection
               << ", shouldFlashCloudSection " << s.shouldFlashCloudSection << "}";
}
inline std::ostream& operator<<(std::ostream& out, const HomePlaceholderFeature::State&) {
    return out << "{}";
}

}  // namespace dictova
