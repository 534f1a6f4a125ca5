// The first-run screen: the user picks the interface language and presses Continue. The choice
// and the completion flag are saved together; the root feature then swaps the windows.
#pragma once

#include <ostream>
#include <variant>

#include "arch/Dependencies.h"
#include "arch/Effect.h"
#include "arch/Shared.h"
#include "core/records/DictovaSettings.h"
#include "core/records/UILanguage.h"
#include "features/shared/SharedKeys.h"

namespace dictova {

struct OnboardingFeature {
    struct State {
        Shared<DictovaSettings> dictovaSettings = dictova::dictovaSettings();
        UILanguage selectedLanguage = UILanguage::zhHant;

        bool operator==(const State&) const = default;
    };

    struct SelectLanguage {
        UILanguage language;
        bool operator==(const SelectLanguage&) const = default;
    };
    // The screen was shown.
    struct Task {
        bool operator==(const Task&) const = default;
    };
    struct ContinueButtonTapped {
        bool operator==(const ContinueButtonTapped&) const = default;
    };
    // Sent by this feature after Continue; the root feature reacts.
    struct OnboardingCompleted {
        bool operator==(const OnboardingCompleted&) const = default;
    };

    using Action = std::variant<SelectLanguage, Task, ContinueButtonTapped, OnboardingCompleted>;

    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies);
};

std::ostream& operator<<(std::ostream& out, const OnboardingFeature::State& state);

}  // namespace dictova
