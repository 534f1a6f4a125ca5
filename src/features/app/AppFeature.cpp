/*
 * Root reducer of the application: it offers each action to the child features and handles what
 * reaches across them, such as changing tabs or opening the settings when a model or key is
 * missing. The Task action starts the background work: the paste hotkey, the model check, the
 * permission watch and the lookup of the cloud key. Effects hold copies of the clients and do not
 * touch the State; they report by sending actions or through shared values such as
 * modelBootstrapState. Permission results, for example, travel from an effect through
 * PermissionsUpdated back into the State.
 */
#include "features/app/AppFeature.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arch/Overloaded.h"
#include "clients/app_events/AppEventsClient.h"
#include "clients/key_event_monitor/KeyEventMonitorClient.h"
#include "clients/keychain/KeychainClient.h"
#include "clients/keychain/StoredApiKey.h"
#include "clients/pasteboard/PasteboardClient.h"
#include "clients/permission/PermissionClient.h"
#include "clients/transcription/TranscriptionClient.h"
#include "core/catalog/CloudTranscriptionVendor.h"
#include "core/hotkey/KeyEventBackend.h"
#include "core/log/DictovaLog.h"

namespace dictova {

using Action = AppFeature::Action;
using E = Effect<Action>;
using Tab = AppFeature::ActiveTab;
using namespace std::chrono_literals;

namespace {

// What the root's effects take along: copies of the clients, read when they run.
struct RootClients {
    KeyEventMonitorClient keyEventMonitor;
    PasteboardClient pasteboard;
    TranscriptionClient transcription;
    PermissionClient permissions;
    AppEventsClient appEvents;
    // The effects' sleeps go through this clock, so the one in the dependencies decides how long
    // they wait.
    std::shared_ptr<Clock> clock;

    // Called while reducing, so that a running effect needs no reference to the Dependencies.
    static RootClients from(const Dependencies& dependencies) {
        return {dependencies.get<KeyEventMonitorClient>(), dependencies.get<PasteboardClient>(),
                dependencies.get<TranscriptionClient>(),   dependencies.get<PermissionClient>(),
                dependencies.get<AppEventsClient>(),       dependencies.clock()};
    }
};

// Whether a key is stored for the cloud vendor, known from launch on: the flag is otherwise set
// only when a settings screen loads the key's mask, and until then every dictation of a person
// who uses the cloud would be refused with "key missing" although the key is in the keyring.
E cloudKeyStatusEffect(const Dependencies& dependencies) {
    // Read once, while the effect is being built. In another mode, or with a vendor the catalogue
    // does not know, the flag is left as it is.
    const DictovaSettings settings = dictovaSettings().get();
    if (settings.transcriptionMode != "cloud") {
        return E::none();
    }
    const auto vendor = CloudTranscriptionVendors::fromRawValue(settings.cloudTranscriptionVendor);
    if (!vendor) {
        return E::none();
    }
    const KeychainClient keychain = dependencies.get<KeychainClient>();
    // The keyring is asked inside the effect, so a slow answer does not hold up the reducer.
    return E::run([keychain, account = CloudTranscriptionVendors::keychainAccount(*vendor)](
                      Send<Action>, std::stop_token) {
        try {
            isCloudApiKeySet().set(storedApiKey(keychain, account).has_value());
        } catch (const KeychainError& error) {
            // Not known to be missing: dictations go ahead, and the one that needs the key asks
            // the keyring again and tells the user what it finds, rather than "key missing".
            DictovaLog::app().error(
                "Could not learn whether the cloud API key is stored: %{public}s", error.what());
            isCloudApiKeySet().set(true);
        }
    });
}

// The grab that lets the handler swallow the chord; none for a missing or modifier-only hotkey.
std::vector<ChordGrab> pasteLastGrabs(const std::optional<HotKey>& hotkey) {
    // Holds one grab at most. The callers also pass on an empty list, which leaves the owner
    // without a chord to swallow.
    std::vector<ChordGrab> grabs;
    if (hotkey) {
        if (auto grab = chordGrabFor(*hotkey)) {
            grabs.push_back(*grab);
        }
    }
    return grabs;
}

// Keeps the paste hotkey working until the effect is stopped: declares the chord to the monitor,
// follows changes of the setting, answers key events, then waits and finally undoes the
// registration.
E pasteLastTranscriptHotkeyEffect(const RootClients& clients) {
    return E::run([clients](Send<Action> send, std::stop_token stop) {
        const Shared<bool> isSetting = isSettingPasteLastTranscriptHotkey();
        const Shared<DictovaSettings> settings = dictovaSettings();
        const KeyEventMonitorClient& monitor = clients.keyEventMonitor;
        const std::string owner(AppFeature::pasteLastGrabOwner);

        // The hotkey last declared to the monitor. It is shared because the subscription's
        // callback has to update it for its next comparison.
        auto declared =
            std::make_shared<std::optional<HotKey>>(settings.get().pasteLastTranscriptHotkey);
        monitor.setSwallowableChords(owner, pasteLastGrabs(*declared));
        // Settings changes arrive on the main thread, where the grab follows the hotkey.
        SharedSubscription refresh =
            settings.subscribe([monitor, declared, owner](const DictovaSettings& current) {
                // Any change to the settings leads here; the chord is declared again only when the
                // hotkey itself differs.
                if (current.pasteLastTranscriptHotkey != *declared) {
                    *declared = current.pasteLastTranscriptHotkey;
                    monitor.setSwallowableChords(owner, pasteLastGrabs(*declared));
                }
            });

        // Returns true to swallow the event and false to let it through. It reads the hotkey from
        // the settings for each event instead of using declared, which belongs to the
        // subscription's callback.
        const KeyEventMonitorToken token =
            monitor.handleKeyEvent([isSetting, settings, send](const KeyEvent& event) {
                if (isSetting.get()) {
                    return false;  // the settings screen is taking a new chord
                }
                const std::optional<HotKey> hotkey = settings.get().pasteLastTranscriptHotkey;
                // Events without a key and hotkeys made of modifiers alone end here, so neither
                // can trigger a paste.
                if (!hotkey || !event.key || !hotkey->key || *event.key != *hotkey->key) {
                    return false;
                }
                if (!chordMatches(hotkey->modifiers, event.modifiers)) {
                    return false;
                }
                // Only sends the action; the transcript is looked up and pasted when reduceCore
                // handles it, so the key handler returns quickly.
                send(AppFeature::PasteLastTranscript{});
                return true;
            });
        {
            // Removes the handler as soon as a stop is requested, without waiting for the sleep
            // below to return. If the stop came earlier, this runs during construction.
            std::stop_callback removeOnCancel(stop, [token] { token.cancelHandler(); });
            // The loop has no work of its own: it keeps the effect, and with it the locals above,
            // alive. A sleep that runs out merely leads to another look at the stop token.
            while (!stop.stop_requested()) {
                clients.clock->sleep(60s, stop);
            }
        }
        // The loop ends only after a stop, so the callback above has already cancelled the
        // handler, and cancelHandler has to accept the second call. The chord is given up last,
        // when no handler is left to answer it.
        token.cancelHandler();
        monitor.setSwallowableChords(owner, {});
    });
}

// Works out at launch whether dictation has a usable model. Where it reaches a verdict it writes
// the shared bootstrap state first and sends ModelStatusEvaluated second, so a receiver of the
// action finds the state up to date. reduceCore does nothing with that action; it is there for the
// child features.
E modelBootstrapEffect(const RootClients& clients) {
    return E::run([clients](Send<Action> send, std::stop_token) {
        const Shared<DictovaSettings> settings = dictovaSettings();
        const Shared<ModelBootstrapState> bootstrap = modelBootstrapState();
        // One snapshot decides the branch, and the local model check compares against it later.
        const DictovaSettings atStart = settings.get();
        const std::string mode = atStart.transcriptionMode;

        if (mode == "cloud") {
            const auto vendor =
                CloudTranscriptionVendors::fromRawValue(atStart.cloudTranscriptionVendor);
            // An unknown vendor gets a general name and does not stop the mode from counting as
            // ready.
            const std::string displayName =
                vendor ? std::string(CloudTranscriptionVendors::displayName(*vendor)) : "Cloud";
            bootstrap.withLock([&](ModelBootstrapState& state) {
                // Cloud mode has nothing to download, so it is ready at once. Whether a key is
                // stored is a separate question, answered by cloudKeyStatusEffect.
                state.isModelReady = true;
                state.progress = 1.0;
                state.lastError.reset();
                state.modelIdentifier = settings.get().cloudTranscriptionModel;
                state.modelDisplayName = displayName;
            });
            send(AppFeature::ModelStatusEvaluated{true});
            return;
        }

        if (mode == "system") {
            // In this mode readiness depends on a chosen language alone; a missing and an empty
            // locale count the same.
            const bool hasLocale =
                atStart.systemTranscriptionLocale && !atStart.systemTranscriptionLocale->empty();
            bootstrap.withLock([&](ModelBootstrapState& state) {
                state.modelIdentifier = "system-asr";
                state.modelDisplayName = "Apple Speech";
                state.isModelReady = hasLocale;
                if (hasLocale) {
                    state.lastError.reset();
                } else {
                    state.lastError = "Select a language in Settings → System";
                }
                state.progress = hasLocale ? 1.0 : 0.0;
            });
            send(AppFeature::ModelStatusEvaluated{hasLocale});
            return;
        }

        // Every mode other than "cloud" and "system" is handled as a local model from here on.
        const std::string model = atStart.selectedModel;
        // With no model selected the verdict is negative, and the bootstrap state keeps what it
        // held.
        if (model.empty()) {
            send(AppFeature::ModelStatusEvaluated{false});
            return;
        }
        const bool downloaded = clients.transcription.isModelDownloaded(model);
        // The user may have switched the engine or the model while the check ran; its answer
        // then describes a model nobody selected any more.
        const DictovaSettings now = settings.get();
        // Leaves without writing the state or sending a verdict. If the check began for one model
        // and another was picked meanwhile, the old answer must not mark the new model as ready.
        if (now.transcriptionMode != mode || now.selectedModel != model) {
            return;
        }
        bootstrap.withLock([&](ModelBootstrapState& state) {
            state.modelIdentifier = model;
            // A display name that is already there is kept; the identifier only fills a gap.
            if (!state.modelDisplayName || state.modelDisplayName->empty()) {
                state.modelDisplayName = model;
            }
            state.isModelReady = downloaded;
            // When the model is not downloaded, an earlier error stays in place, so its reason is
            // not lost.
            if (downloaded) {
                state.lastError.reset();
            }
            state.progress = downloaded ? 1.0 : 0.0;
        });
        send(AppFeature::ModelStatusEvaluated{downloaded});
    });
}

// Sends a first permission check, then another each time the application becomes active.
// Permissions can be changed in the system's settings while the application is in the background,
// and coming back is the moment to read them again.
E permissionsStartEffect(const RootClients& clients) {
    return E::run([clients](Send<Action> send, std::stop_token stop) {
        // Done before the first check, and only while the permission is not granted.
        if (clients.permissions.accessibilityStatus() != PermissionStatus::granted) {
            clients.permissions.registerAccessibility();
        }
        send(AppFeature::CheckPermissions{});
        const auto activations = clients.permissions.observeAppActivation();
        // Blocks between activations; an empty result ends the loop and the effect.
        while (auto activation = activations->next(stop)) {
            if (*activation == AppActivation::didBecomeActive) {
                send(AppFeature::AppActivated{});
            }
        }
    });
}

// Reads the three permissions side by side and reports them in one action, so the State changes
// from one complete set to the next.
E checkPermissionsEffect(const RootClients& clients) {
    return E::run([clients](Send<Action> send, std::stop_token) {
        const PermissionClient& permissions = clients.permissions;
        // The async policy forces a thread for each query instead of running it inside get.
        // Queries of 100, 200 and 300 ms then take about 300 ms together, not 600.
        auto microphone = std::async(std::launch::async,
                                     [permissions] { return permissions.microphoneStatus(); });
        auto accessibility = std::async(
            std::launch::async, [permissions] { return permissions.accessibilityStatus(); });
        auto input = std::async(std::launch::async,
                                [permissions] { return permissions.inputMonitoringStatus(); });
        const PermissionStatus mic = microphone.get();
        const PermissionStatus acc = accessibility.get();
        const PermissionStatus inputMonitoring = input.get();
        send(AppFeature::PermissionsUpdated{mic, acc, inputMonitoring});
    });
}

// One of the settings screen's two highlight flags.
struct FlashFlag {
    // Goes into the binding action together with the member pointer, so the two have to denote the
    // same field.
    const char* name;
    // Selects the field without needing a State object, which lets the effect carry it along and
    // the reducer apply it to the current state.
    bool SettingsFeature::State::*member;
};
constexpr FlashFlag flashModelSection{"shouldFlashModelSection",
                                      &SettingsFeature::State::shouldFlashModelSection};
constexpr FlashFlag flashCloudSection{"shouldFlashCloudSection",
                                      &SettingsFeature::State::shouldFlashCloudSection};

// Shows the settings with one section flashing, tells the overlay, brings the application
// forward and stops the flashing two seconds later.
E showMissingSetup(AppFeature::State& state, const RootClients& clients, std::string_view reason,
                   std::string_view activationLog, std::string_view message, FlashFlag flag) {
    DictovaLog::app().notice(reason);
    // The tab and the flag change right here in the reducer; the error message, activation and
    // reset come from the effects returned below.
    state.activeTab = Tab::settings;
    state.settings.*flag.member = true;
    // Copied because the view may point to text that is gone by the time the effect runs.
    const std::string log(activationLog);
    return E::merge(
        E::send(AppFeature::Transcription{TranscriptionFeature::ShowError{std::string(message)}}),
        E::run([clients, log, flag](Send<Action> send, std::stop_token stop) {
            DictovaLog::app().notice(log);
            clients.appEvents.activate();
            // False means that the wait was cut short by a stop; the flag is then not reset from
            // here.
            if (!clients.clock->sleep(2s, stop)) {
                return;
            }
            // The effect cannot write to the State, so it clears the flag with the same kind of
            // binding action that the settings feature handles for its own fields.
            send(AppFeature::Settings{SettingsFeature::BindingAction{
                SettingsFeature::Binding::state(flag.name, flag.member, false)}});
        }));
}

// Wraps the post in an effect, so that the reducer itself has no outside effect.
E appEventEffect(const RootClients& clients, AppEvent event) {
    return E::run(
        [clients, event](Send<Action>, std::stop_token) { clients.appEvents.post(event); });
}

}  // namespace

// Each of these scopes ties a child's part of the State to the action case that wraps the child's
// actions. A new child needs a scope here, a line in reduce and a case in reduceCore.
Scope<AppFeature, TranscriptionFeature> AppFeature::transcriptionScope() {
    return scope<AppFeature, TranscriptionFeature, Transcription>(&State::transcription);
}
Scope<AppFeature, SettingsFeature> AppFeature::settingsScope() {
    return scope<AppFeature, SettingsFeature, Settings>(&State::settings);
}
Scope<AppFeature, HistoryFeature> AppFeature::historyScope() {
    return scope<AppFeature, HistoryFeature, History>(&State::history);
}
Scope<AppFeature, HomeFeature> AppFeature::homeScope() {
    return scope<AppFeature, HomeFeature, Home>(&State::home);
}
Scope<AppFeature, OnboardingFeature> AppFeature::onboardingScope() {
    return scope<AppFeature, OnboardingFeature, Onboarding>(&State::onboarding);
}

// Gives every action to all children and to reduceCore, and merges the effects they return. C++
// leaves open in which order the arguments of merge are evaluated, so no reducer may count on
// another having changed the State first.
E AppFeature::reduce(State& state, const Action& action, const Dependencies& dependencies) {
    if (const auto* binding = std::get_if<Binding>(&action)) {
        state.activeTab = binding->activeTab;
    }
    return E::merge(transcriptionScope().reduce(state, action, dependencies),
                    settingsScope().reduce(state, action, dependencies),
                    historyScope().reduce(state, action, dependencies),
                    homeScope().reduce(state, action, dependencies),
                    onboardingScope().reduce(state, action, dependencies),
                    reduceCore(state, action, dependencies));
}

// Handles the root's own actions and listens to some of the children's, which their own reducers
// receive as well. The outer visitor has no catch-all, so a new action case does not compile until
// it is handled here.
E AppFeature::reduceCore(State& state, const Action& action, const Dependencies& dependencies) {
    return std::visit(
        Overloaded{
            [&](const Binding&) { return E::none(); },
            [&](const Transcription& child) {
                if (std::holds_alternative<TranscriptionFeature::ModelMissing>(child.action)) {
                    // The overlay shows this text in the interface language; the cloud
                    // key's text below is the same in every language.
                    return showMissingSetup(
                        state, RootClients::from(dependencies),
                        "Model missing - activating app and switching to settings",
                        "Activating app for model missing",
                        dependencies.get<InterfaceTexts>()(modelMissingMessage), flashModelSection);
                }
                // Differs from the missing model in its message and in the section that flashes;
                // the steps are the same.
                if (std::holds_alternative<TranscriptionFeature::CloudApiKeyMissing>(
                        child.action)) {
                    return showMissingSetup(
                        state, RootClients::from(dependencies),
                        "Cloud API key missing - activating app and switching to settings",
                        "Activating app for cloud API key missing", cloudApiKeyMissingMessage,
                        flashCloudSection);
                }
                return E::none();
            },
            [&](const Settings&) { return E::none(); },
            [&](const History& child) {
                if (std::holds_alternative<HistoryFeature::NavigateToSettings>(child.action)) {
                    state.activeTab = Tab::settings;
                }
                return E::none();
            },
            [&](const Home& child) {
                // Unlike the outer visitor this one ends in a catch-all, so a new Home action is
                // silently ignored here until it gets a case.
                std::visit(
                    Overloaded{
                        [&](const HomeFeature::NavigateToSettings&) {
                            state.activeTab = Tab::settings;
                        },
                        [&](const HomeFeature::NavigateToStyle&) { state.activeTab = Tab::style; },
                        [&](const HomeFeature::NavigateToModelDownload&) {
                            state.activeTab = Tab::settings;
                        },
                        [](const auto&) {},
                    },
                    child.action);
                return E::none();
            },
            [&](const Onboarding& child) {
                // Other onboarding actions concern only the child; its completion is also posted
                // as an application event for listeners outside the reducers.
                if (std::holds_alternative<OnboardingFeature::OnboardingCompleted>(child.action)) {
                    return appEventEffect(RootClients::from(dependencies),
                                          AppEvent::onboardingCompleted);
                }
                return E::none();
            },
            [&](const SetActiveTab& set) {
                state.activeTab = set.tab;
                return E::none();
            },
            [&](const PermissionsUpdated& update) {
                state.microphonePermission = update.mic;
                state.accessibilityPermission = update.acc;
                state.inputMonitoringPermission = update.input;
                return E::none();
            },
            [&](const ModelStatusEvaluated&) { return E::none(); },
            [&](const Task&) {
                // Each Task starts these effects anew, including another key handler and another
                // activation watch, so it should be sent once per launch.
                const RootClients clients = RootClients::from(dependencies);
                return E::merge(pasteLastTranscriptHotkeyEffect(clients),
                                modelBootstrapEffect(clients), permissionsStartEffect(clients),
                                cloudKeyStatusEffect(dependencies));
            },
            [&](const PasteLastTranscript&) {
                const auto history = transcriptionHistory().snapshot();
                // Nothing to paste. The chord was swallowed all the same, because the key handler
                // had answered before this action was reduced.
                if (history->history.empty()) {
                    return E::none();
                }
                // Takes the front entry as the last transcript, which relies on the history being
                // kept newest first. The text is copied, so a transcript that arrives before the
                // effect runs does not change what is pasted.
                const std::string text = history->history.front().text;
                const PasteboardClient pasteboard = dependencies.get<PasteboardClient>();
                return E::run(
                    [pasteboard, text](Send<Action>, std::stop_token) { pasteboard.paste(text); });
            },
            [&](const CheckPermissions&) {
                return checkPermissionsEffect(RootClients::from(dependencies));
            },
            [&](const AppActivated&) { return E::send(CheckPermissions{}); },
        },
        action);
}

// The switch has no default, which lets the compiler warn when a new tab lacks a name.
std::string_view rawValue(AppFeature::ActiveTab tab) {
    switch (tab) {
        case Tab::home:
            return "home";
        case Tab::settings:
            return "settings";
        case Tab::style:
            return "style";
        case Tab::remappings:
            return "remappings";
        case Tab::history:
            return "history";
        case Tab::about:
            return "about";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

std::ostream& operator<<(std::ostream& out, AppFeature::ActiveTab tab) {
    return out << rawValue(tab);
}

// The history and home states are left out, so two states that differ only there print the same.
std::ostream& operator<<(std::ostream& out, const AppFeature::State& state) {
    return out << "{transcription " << state.transcription << ", settings "
               << describe(state.settings) << ", onboarding " << state.onboarding << ", activeTab "
               << state.activeTab << ", microphone " << description(state.microphonePermission)
               << ", accessibility " << description(state.accessibilityPermission)
               << ", inputMonitoring " << description(state.inputMonitoringPermission) << "}";
}

}  // namespace dictova
