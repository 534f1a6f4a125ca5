/*
 * Turns the first-run screen's actions into state changes. Picking a language touches only the
 * screen's own selection, and nothing reaches the shared settings until Continue. Continue stores
 * the language together with the completion flag and then sends OnboardingCompleted, which this
 * reducer leaves without effect.
 */
#include "features/onboarding/OnboardingFeature.h"

#include <string>

#include "arch/Overloaded.h"

namespace dictova {

using E = Effect<OnboardingFeature::Action>;

E OnboardingFeature::reduce(State& state, const Action& action, const Dependencies&) {
    return std::visit(Overloaded{
                          [&](const SelectLanguage& select) {
                              state.selectedLanguage = select.language;
                              return E::none();
                          },
                          [&](const Task&) {
                              // A Task that arrives after a pick replaces that pick, so it has to
                              // come when the screen opens.
                              state.selectedLanguage =
                                  UILanguages::systemPreferred(UILanguage::zhHant);
                              return E::none();
                          },
                          [&](const ContinueButtonTapped&) {
                              // The settings keep the language as its raw text, not as the enum.
                              const std::string language(rawValue(state.selectedLanguage));
                              // One locked change: nobody may see the language without the flag or
                              // the flag without the language.
                              state.dictovaSettings.withLock([&](DictovaSettings& settings) {
                                  settings.uiLanguage = language;
                                  settings.hasCompletedOnboarding = true;
                              });
                              // Sent after the lock is released, so whoever handles it finds both
                              // values already in the settings.
                              return E::send(OnboardingCompleted{});
                          },
                          [&](const OnboardingCompleted&) { return E::none(); },
                      },
                      action);
}

std::ostream& operator<<(std::ostream& out, const OnboardingFeature::State& state) {
    return out << "{selectedLanguage " << rawValue(state.selectedLanguage) << "}";
}

}  // namespace dictova
