// The root feature: the one store the windows and the overlay are bound to. It composes the
// dictation, settings, history, home and onboarding features and answers the few actions that
// cross their borders: tab changes, a missing model or key, the end of onboarding, the
// start-up task, pasting the last transcript and the permission checks.
#pragma once

#include <ostream>
#include <string_view>
#include <variant>

#include "arch/Dependencies.h"
#include "arch/Effect.h"
#include "arch/Scope.h"
#include "arch/Shared.h"
#include "core/common/InterfaceText.h"
#include "core/records/DictovaSettings.h"
#include "core/records/ModelBootstrapState.h"
#include "core/records/PermissionStatus.h"
#include "features/history/HistoryFeature.h"
#include "features/home/HomeFeature.h"
#include "features/onboarding/OnboardingFeature.h"
#include "features/settings/SettingsFeature.h"
#include "features/shared/SharedKeys.h"
#include "features/transcription/TranscriptionFeature.h"

namespace dictova {

struct AppFeature {
    // The main window's tabs, in the order of its sidebar.
    enum class ActiveTab { home, settings, style, remappings, history, about };

    struct State {
        TranscriptionFeature::State transcription;
        SettingsFeature::State settings;
        HistoryFeature::State history;
        HomeFeature::State home;
        OnboardingFeature::State onboarding;
        ActiveTab activeTab = ActiveTab::home;
        Shared<DictovaSettings> dictovaSettings = dictova::dictovaSettings();
        Shared<ModelBootstrapState> modelBootstrapState = dictova::modelBootstrapState();
        PermissionStatus microphonePermission = PermissionStatus::notDetermined;
        PermissionStatus accessibilityPermission = PermissionStatus::notDetermined;
        PermissionStatus inputMonitoringPermission = PermissionStatus::notDetermined;

        bool operator==(const State&) const = default;
    };

    // The sidebar list's selection, the one field views bind.
    struct Binding {
        ActiveTab activeTab;
        bool operator==(const Binding&) const = default;
    };
    struct Transcription {
        TranscriptionFeature::Action action;
        bool operator==(const Transcription&) const = default;
    };
    struct Settings {
        SettingsFeature::Action action;
        bool operator==(const Settings&) const = default;
    };
    struct History {
        HistoryFeature::Action action;
        bool operator==(const History&) const = default;
    };
    struct Home {
        HomeFeature::Action action;
        bool operator==(const Home&) const = default;
    };
    struct Onboarding {
        OnboardingFeature::Action action;
        bool operator==(const Onboarding&) const = default;
    };
    struct SetActiveTab {
        ActiveTab tab;
        bool operator==(const SetActiveTab&) const = default;
    };
    struct PermissionsUpdated {
        PermissionStatus mic;
        PermissionStatus acc;
        PermissionStatus input;
        bool operator==(const PermissionsUpdated&) const = default;
    };
    // Whether dictation may start with the engine the settings select.
    struct ModelStatusEvaluated {
        bool ready;
        bool operator==(const ModelStatusEvaluated&) const = default;
    };
    struct Task {
        bool operator==(const Task&) const = default;
    };
    struct PasteLastTranscript {
        bool operator==(const PasteLastTranscript&) const = default;
    };
    struct CheckPermissions {
        bool operator==(const CheckPermissions&) const = default;
    };
    struct AppActivated {
        bool operator==(const AppActivated&) const = default;
    };

    using Action = std::variant<Binding, Transcription, Settings, History, Home, Onboarding,
                                SetActiveTab, PermissionsUpdated, ModelStatusEvaluated, Task,
                                PasteLastTranscript, CheckPermissions, AppActivated>;

    // The owner under which the paste-last-transcript chord is declared swallowable.
    static constexpr std::string_view pasteLastGrabOwner = "pasteLastTranscript";
    // The overlay's text when dictation was asked for without a ready model or cloud key.
    static constexpr std::string_view modelMissingMessage =
        interfaceText("Speech model not downloaded");
    static constexpr std::string_view cloudApiKeyMissingMessage = "API Key 未設定";

    static Scope<AppFeature, TranscriptionFeature> transcriptionScope();
    static Scope<AppFeature, SettingsFeature> settingsScope();
    static Scope<AppFeature, HistoryFeature> historyScope();
    static Scope<AppFeature, HomeFeature> homeScope();
    static Scope<AppFeature, OnboardingFeature> onboardingScope();

    // The children first, each with its own actions; then the root's own reducer, which sees
    // the state the child has already changed.
    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies);
    static Effect<Action> reduceCore(State& state, const Action& action,
                                     const Dependencies& dependencies);
};

std::string_view rawValue(AppFeature::ActiveTab tab);
std::ostream& operator<<(std::ostream& out, AppFeature::ActiveTab tab);
std::ostream& operator<<(std::ostream& out, const AppFeature::State& state);

}  // namespace dictova
