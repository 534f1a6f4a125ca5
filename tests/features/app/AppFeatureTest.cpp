// The root feature against fakes: routing between the children, the start-up task (the
// paste-last-transcript hotkey, the model check, the permission checks) and the paste.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "arch/IdleWait.h"
#include "arch/TestStore.h"
#include "clients/app_events/AppEventsClient.h"
#include "clients/key_event_monitor/KeyEventMonitorClient.h"
#include "clients/keychain/KeychainClient.h"
#include "clients/pasteboard/PasteboardClient.h"
#include "clients/permission/PermissionClient.h"
#include "clients/transcription/TranscriptionClient.h"
#include "features/app/AppFeature.h"
#include "support/FeatureFixture.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;
using Feature = AppFeature;
using State = Feature::State;
using Tab = Feature::ActiveTab;
using Flag = bool SettingsFeature::State::*;

// Opens once; waiters give up after a few seconds so a broken test cannot hang. The wait
// counts as idle: the store need not wait for what only the test ends.
class Gate {
  public:
    // The flag is set under the lock and the waiters are woken after it is released, so a woken
    // waiter does not run straight into a held mutex. The flag stays set: a wait that starts later
    // returns at once, until close() is called.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Arms the gate again for the next round of a loop. Nobody is notified, because waiters only
    // wait for the flag to become true. Call it before the store starts the work that should
    // block, or that work may pass through a gate still open from the round before.
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void wait() {
        std::unique_lock lock(mutex_);
        IdleWait idle;
        // The predicate is tested before sleeping, so an open gate costs nothing and a spurious
        // wake-up goes back to waiting. The result is dropped: after 5 seconds the caller simply
        // carries on as if the gate had been opened.
        changed_.wait_for(lock, 5s, [this] { return open_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Holds the fakes' inputs and what they recorded. The recorded containers are guarded by the
// mutex, since effects may call the fakes while the test reads. The plain inputs, such as the
// permission statuses and the download table, are read without it, so a test sets them before it
// sends the action that leads to the reading.
class AppFeatureTest : public FeatureFixture<Feature> {
  protected:
    void prepare(TestStore<Feature>& created) override { created.timeout = 3s; }

    void install(Dependencies& d) override {
        KeyEventMonitorClient monitor;
        monitor.handleKeyEvent = [this](KeyEventHandler handler) {
            std::lock_guard lock(mutex);
            keyHandler = std::move(handler);
            // The token carries the clean-up that empties keyHandler again. The hotkey test relies
            // on it: after cancelling the effects it expects no handler to be left.
            return KeyEventMonitorToken{[this] {
                std::lock_guard lock(mutex);
                keyHandler = nullptr;
            }};
        };
        monitor.setSwallowableChords = [this](const std::string& owner,
                                              std::vector<ChordGrab> chords) {
            std::lock_guard lock(mutex);
            // Each declaration is appended rather than replacing the one before, so a test can
            // check the whole sequence of chords and not just the last one.
            grabs.emplace_back(owner, std::move(chords));
        };
        d.set(monitor);

        PasteboardClient pasteboard;
        pasteboard.paste = [this](std::string text) { note("paste(" + text + ")"); };
        d.set(pasteboard);

        TranscriptionClient transcription;
        transcription.isModelDownloaded = [this](const std::string& name) {
            note("isModelDownloaded(" + name + ")");
            // The hook runs after the question is noted and before the answer is looked up, with
            // the mutex free. A test can therefore change the settings exactly while the check is
            // under way.
            if (duringModelCheck) {
                duringModelCheck();
            }
            return downloaded.contains(name);
        };
        d.set(transcription);

        PermissionClient permissions;
        permissions.microphoneStatus = [this] { return mic; };
        permissions.accessibilityStatus = [this] {
            // While holdPermissions is set, a reading of this status blocks until the gate opens.
            // That keeps the permission actions behind the answer of the model check, so a test
            // can receive them in a fixed order.
            if (holdPermissions) {
                permissionsGate.wait();
            }
            return acc;
        };
        permissions.inputMonitoringStatus = [this] { return input; };
        permissions.registerAccessibility = [this] { note("registerAccessibility"); };
        // Every call hands out the same stream, which is how a test can yield activations into the
        // one the feature is already observing.
        permissions.observeAppActivation = [this] { return activations; };
        d.set(permissions);

        KeychainClient keychain;
        keychain.get = [this](const std::string& account) -> std::optional<std::string> {
            std::lock_guard lock(mutex);
            // Three outcomes are kept apart: an unreachable keyring throws, an account without an
            // entry gives nullopt, and a stored empty key comes back as an empty string. The
            // start-up test for cloud mode needs all three.
            if (keyringUnreachable) {
                throw KeychainError(true, "Timeout was reached");
            }
            const auto found = storedKeys.find(account);
            return found == storedKeys.end() ? std::nullopt
                                             : std::optional<std::string>(found->second);
        };
        d.set(keychain);

        AppEventsClient events;
        events.post = [this](AppEvent event) {
            note("post(" + std::string(notificationName(event)) + ")");
        };
        events.activate = [this] { note("activate"); };
        d.set(events);
        d.set(InterfaceTexts{[this](std::string_view english) {
            // A text without an entry comes back unchanged, so a case only has to list the
            // translations it cares about.
            const auto found = interfaceTable.find(std::string(english));
            return found == interfaceTable.end() ? std::string(english) : found->second;
        }});
    }

    void note(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> takeCalls() {
        std::lock_guard lock(mutex);
        // Reads and empties in one step under the lock. Each expectation thus sees only the calls
        // made since the previous one, and no call can slip in between the reading and the
        // clearing.
        return std::exchange(calls, {});
    }
    // Returns what the handler answers: true when the key event is swallowed, false when it goes
    // on to other programs. Without a handler the test is marked as failed, and false is returned
    // instead of calling an empty std::function, which would throw.
    bool pressKey(const KeyEvent& event) {
        KeyEventHandler handler;
        {
            std::lock_guard lock(mutex);
            // The handler is copied under the lock but called without it. It may end in a fake
            // that takes the same mutex, and std::mutex cannot be locked twice by one thread.
            handler = keyHandler;
        }
        EXPECT_TRUE(handler) << "no key handler registered";
        return handler ? handler(event) : false;
    }

    // Starts the task with a settings record whose model check answers at once, and drops
    // what the start-up sends back.
    void startTask() {
        setSettings([](DictovaSettings& s) { s.selectedModel = ""; });
        // The store must exist before this. The task keeps running after the helper returns,
        // listening for keys and activations, so the tests that use it end with
        // cancelInFlightEffects().
        store->send(Feature::Task{});
        store->skipReceivedActions();
        takeCalls();
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    KeyEventHandler keyHandler;
    std::vector<std::pair<std::string, std::vector<ChordGrab>>> grabs;
    // A model counts as downloaded when its name is a key here.
    std::map<std::string, bool> downloaded;
    std::map<std::string, std::string> storedKeys;
    // The interface language's table; English when empty.
    std::map<std::string, std::string> interfaceTable;
    bool keyringUnreachable = false;
    std::function<void()> duringModelCheck;
    // Unknown, so the first check at start-up leaves the state as it was.
    PermissionStatus mic = PermissionStatus::notDetermined;
    PermissionStatus acc = PermissionStatus::notDetermined;
    PermissionStatus input = PermissionStatus::notDetermined;
    bool holdPermissions = false;
    Gate permissionsGate;
    std::shared_ptr<AppActivationStream> activations = std::make_shared<AppActivationStream>();
};

TEST_F(AppFeatureTest, FreshStateShowsHomeWithUnknownPermissions) {
    const State state;
    EXPECT_EQ(state.activeTab, Tab::home);
    EXPECT_EQ(state.microphonePermission, PermissionStatus::notDetermined);
    EXPECT_EQ(state.accessibilityPermission, PermissionStatus::notDetermined);
    EXPECT_EQ(state.inputMonitoringPermission, PermissionStatus::notDetermined);
    // Selecting ja in the onboarding test is a real change because the language starts as zhHant.
    EXPECT_EQ(state.onboarding.selectedLanguage, UILanguage::zhHant);
}

TEST_F(AppFeatureTest, NavigationRequestsSwitchTabsAndNothingElse) {
    struct Case {
        const char* name;
        Feature::Action action;
        Tab expected;
    };
    const std::vector<Case> cases{
        {"history asks for settings", Feature::History{HistoryFeature::NavigateToSettings{}},
         Tab::settings},
        {"home asks for settings", Feature::Home{HomeFeature::NavigateToSettings{}}, Tab::settings},
        {"home asks for style", Feature::Home{HomeFeature::NavigateToStyle{}}, Tab::style},
        {"home asks for the model download", Feature::Home{HomeFeature::NavigateToModelDownload{}},
         Tab::settings},
        {"a sidebar row", Feature::SetActiveTab{Tab::remappings}, Tab::remappings},
        {"the list selection", Feature::Binding{Tab::about}, Tab::about},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store per case starts again on the home tab. Each expected tab differs from it, so
        // a case cannot pass merely because the one before it left the right tab showing.
        makeStore();
        store->send(c.action, [&](State& s) { s.activeTab = c.expected; });
        store->finish();
        EXPECT_TRUE(takeCalls().empty());
    }
}

TEST_F(AppFeatureTest, SelectingTheShownTabOrKnownPermissionsChangesNothing) {
    makeStore();
    store->send(Feature::SetActiveTab{Tab::home});
    // These are the statuses a fresh state already has. Sending them without a state block says
    // that no change is expected, and the same holds for the model status below.
    store->send(Feature::PermissionsUpdated{PermissionStatus::notDetermined,
                                            PermissionStatus::notDetermined,
                                            PermissionStatus::notDetermined});
    store->send(Feature::ModelStatusEvaluated{false});
}

TEST_F(AppFeatureTest, PermissionsUpdatedStoresTheThreeStatuses) {
    makeStore();
    // The third status is sent with the value it already has, so the block lists just the two that
    // change.
    store->send(Feature::PermissionsUpdated{PermissionStatus::granted, PermissionStatus::denied,
                                            PermissionStatus::notDetermined},
                [](State& s) {
                    s.microphonePermission = PermissionStatus::granted;
                    s.accessibilityPermission = PermissionStatus::denied;
                });
}

TEST_F(AppFeatureTest, MissingSetupOpensSettingsFlashesTheSectionAndShowsTheError) {
    struct Case {
        const char* name;
        TranscriptionFeature::Action report;
        Flag flag;
        std::string message;
        std::map<std::string, std::string> table = {};
    };
    // The table also translates the text for the missing cloud key, yet the last case expects that
    // text untranslated. This shows that the message does not pass through the interface table,
    // while the one for the missing model does.
    const std::map<std::string, std::string> german{
        {"Speech model not downloaded", "Sprachmodell nicht heruntergeladen"},
        {"API Key 未設定", "API-Schlüssel fehlt"}};
    const std::vector<Case> cases{
        {"no model", TranscriptionFeature::ModelMissing{},
         &SettingsFeature::State::shouldFlashModelSection, "Speech model not downloaded"},
        {"no cloud key", TranscriptionFeature::CloudApiKeyMissing{},
         &SettingsFeature::State::shouldFlashCloudSection, "API Key 未設定"},
        {"no model, in German", TranscriptionFeature::ModelMissing{},
         &SettingsFeature::State::shouldFlashModelSection, "Sprachmodell nicht heruntergeladen",
         german},
        {"no cloud key: the same text in every language",
         TranscriptionFeature::CloudApiKeyMissing{},
         &SettingsFeature::State::shouldFlashCloudSection, "API Key 未設定", german},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        interfaceTable = c.table;
        makeStore();
        // The member pointer of the case picks the flag, and returning a reference lets the same
        // lambda set it here and clear it further down.
        auto flag = [&](State& s) -> bool& { return s.settings.*c.flag; };
        store->send(Feature::Transcription{c.report}, [&](State& s) {
            s.activeTab = Tab::settings;
            flag(s) = true;
        });
        store->receive(Feature::Transcription{TranscriptionFeature::ShowError{c.message}},
                       [&](State& s) { s.transcription.errorMessage = c.message; });
        // Taking the calls here also empties the record, so the check at the end of the round sees
        // only what the flash switching off has caused.
        EXPECT_EQ(takeCalls(), std::vector<std::string>{"activate"});

        // The flag must hold for the full two seconds: nothing is received after 1999 ms, and one
        // more millisecond brings the reset. Another second, 3000 ms after the report, clears the
        // error message.
        store->advance(1999ms);
        store->advance(1ms);
        // The binding action carries the field's name next to the member pointer, so the name has
        // to be the one that belongs to the flag of this case.
        const char* name = c.flag == &SettingsFeature::State::shouldFlashModelSection
                               ? "shouldFlashModelSection"
                               : "shouldFlashCloudSection";
        store->receive(Feature::Settings{SettingsFeature::BindingAction{
                           SettingsFeature::Binding::state(name, c.flag, false)}},
                       [&](State& s) { flag(s) = false; });
        store->advance(1s);
        store->receive(Feature::Transcription{TranscriptionFeature::ClearError{}},
                       [](State& s) { s.transcription.errorMessage.reset(); });
        store->finish();
        EXPECT_EQ(store->state().activeTab, Tab::settings);
        // The flag went back through the settings feature's own binding.
        EXPECT_EQ(takeCalls(), std::vector<std::string>{"post(UpdateAppMode)"});
    }
}

TEST_F(AppFeatureTest, OnlyTheCompletionOfOnboardingIsPosted) {
    makeStore();
    store->send(Feature::Onboarding{OnboardingFeature::SelectLanguage{UILanguage::ja}},
                [](State& s) { s.onboarding.selectedLanguage = UILanguage::ja; });
    EXPECT_TRUE(takeCalls().empty());
    store->send(Feature::Onboarding{OnboardingFeature::OnboardingCompleted{}});
    // Sent twice on purpose: each completion is posted, with no memory of an earlier one.
    store->send(Feature::Onboarding{OnboardingFeature::OnboardingCompleted{}});
    EXPECT_EQ(takeCalls(),
              (std::vector<std::string>{"post(OnboardingCompleted)", "post(OnboardingCompleted)"}));
}

TEST_F(AppFeatureTest, ModelCheckAtStartUpWritesTheBootstrapState) {
    struct Case {
        const char* name;
        std::function<void(DictovaSettings&)> settings;
        bool expectedReady;
        ModelBootstrapState expected;
        ModelBootstrapState before = defaultModelBootstrapState;
    };
    const auto bootstrap = [](bool ready, double progress, std::optional<std::string> error,
                              std::optional<std::string> id, std::optional<std::string> name) {
        // The order is ready, progress, error, model identifier, display name. For example,
        // bootstrap(true, 1.0, {}, "ggml-base", "ggml-base") is a ready model without an error,
        // whose identifier doubles as its display name.
        return ModelBootstrapState{ready, progress, std::move(error), std::move(id),
                                   std::move(name)};
    };
    const std::vector<Case> cases{
        {"cloud with a known vendor",
         [](DictovaSettings& s) {
             s.transcriptionMode = "cloud";
             s.cloudTranscriptionVendor = "groq";
             // For a known vendor the identifier is the chosen cloud model, while the display name
             // comes from the vendor.
             s.cloudTranscriptionModel = "whisper-large-v3-turbo";
         },
         true, bootstrap(true, 1.0, {}, "whisper-large-v3-turbo", "Groq")},
        {"cloud with an unknown vendor",
         [](DictovaSettings& s) {
             s.transcriptionMode = "cloud";
             // The vendor is matched by exact case: "groq" is known and "Groq" is not. An unknown
             // vendor still counts as ready, but with an empty identifier and the general name
             // "Cloud".
             s.cloudTranscriptionVendor = "Groq";
         },
         true, bootstrap(true, 1.0, {}, "", "Cloud")},
        {"system without a language", [](DictovaSettings& s) { s.transcriptionMode = "system"; },
         false,
         bootstrap(false, 0.0, "Select a language in Settings → System", "system-asr",
                   "Apple Speech")},
        {"system with an empty language",
         [](DictovaSettings& s) {
             s.transcriptionMode = "system";
             // An empty language must be treated like one that was never set, with the same error
             // text and progress 0.
             s.systemTranscriptionLocale = "";
         },
         false,
         bootstrap(false, 0.0, "Select a language in Settings → System", "system-asr",
                   "Apple Speech")},
        {"system with a language",
         [](DictovaSettings& s) {
             s.transcriptionMode = "system";
             s.systemTranscriptionLocale = "en-US";
         },
         true, bootstrap(true, 1.0, {}, "system-asr", "Apple Speech")},
        {"local without a model", [](DictovaSettings& s) { s.selectedModel = ""; }, false,
         defaultModelBootstrapState},
        {"local with a downloaded model", [](DictovaSettings& s) { s.selectedModel = "ggml-base"; },
         true, bootstrap(true, 1.0, {}, "ggml-base", "ggml-base")},
        {"local with a missing model", [](DictovaSettings& s) { s.selectedModel = "ggml-large"; },
         false, bootstrap(false, 0.0, "an earlier error", "ggml-large", "Large"),
         // A missing model keeps the error and the display name it had.
         bootstrap(true, 1.0, "an earlier error", {}, "Large")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        downloaded = {{"ggml-base", true}};
        // setSettings() edits the record that is there, so each case first goes back to the
        // defaults. Otherwise the transcription mode of one case would leak into the next.
        dictovaSettings().set(DictovaSettings{});
        setSettings(c.settings);
        modelBootstrapState().set(c.before);
        holdPermissions = true;
        permissionsGate.close();
        makeStore();
        store->send(Feature::Task{});
        // Received while the gate is still shut, so the answer about the model does not wait for
        // the permissions.
        store->receive(Feature::ModelStatusEvaluated{c.expectedReady});
        EXPECT_EQ(modelBootstrapState().get(), c.expected);
        permissionsGate.open();
        store->receive(Feature::CheckPermissions{});
        store->receive<Feature::PermissionsUpdated>();
        // The activation stream is never ended by the test, so the task would go on listening.
        // Cancelling it lets finish() find nothing running.
        store->cancelInFlightEffects();
        store->finish();
        // The store goes before the shared values are reset, so that it is no longer there to
        // react to the reset.
        store.reset();
        resetSharedValuesForTesting();
        takeCalls();
    }
}

// A person who dictates through the cloud is not refused as missing a key that is stored: the
// start-up looks it up for the chosen vendor.
TEST_F(AppFeatureTest, StartUpInCloudModeKnowsWhetherTheVendorKeyIsStored) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> keys;
        bool expected;
        bool unreachable = false;
    };
    const std::vector<Case> cases{
        {"key of the vendor stored", {{"dictova_groq_key", "gsk-1"}}, true},
        // The dictation would refuse an empty key at the upload; the start-up must agree.
        {"an empty key of the vendor", {{"dictova_groq_key", ""}}, false},
        {"only another vendor's key", {{"dictova_openai_key", "sk-1"}}, false},
        {"no key", {}, false},
        // Not known to be missing: the dictation asks again and says what it finds.
        {"a keyring that cannot be reached", {{"dictova_groq_key", "gsk-1"}}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storedKeys = c.keys;
        keyringUnreachable = c.unreachable;
        dictovaSettings().set(DictovaSettings{});
        setSettings([](DictovaSettings& s) {
            s.transcriptionMode = "cloud";
            s.cloudTranscriptionVendor = "groq";
        });
        // The flag starts as the opposite of what is expected. With no key stored it starts as
        // true and has to become false, so a start-up that never writes it fails in every case.
        isCloudApiKeySet().set(!c.expected);
        holdPermissions = true;
        permissionsGate.close();
        makeStore();
        store->send(Feature::Task{});
        // Cloud mode reports the model as ready even when no key is stored. The key is tracked
        // apart, in isCloudApiKeySet().
        store->receive(Feature::ModelStatusEvaluated{true});
        permissionsGate.open();
        store->receive(Feature::CheckPermissions{});
        store->receive<Feature::PermissionsUpdated>();
        store->cancelInFlightEffects();
        EXPECT_EQ(isCloudApiKeySet().get(), c.expected);
        store->finish();
        store.reset();
        resetSharedValuesForTesting();
        takeCalls();
    }
}

TEST_F(AppFeatureTest, AModelSwitchedDuringTheCheckDropsItsAnswer) {
    setSettings([](DictovaSettings& s) { s.selectedModel = "ggml-base"; });
    downloaded = {{"ggml-base", true}};
    // The settings change from ggml-base to ggml-tiny between the question and its answer. The
    // "yes" that follows belongs to a model no longer chosen, so no ModelStatusEvaluated is
    // expected below.
    duringModelCheck = [this] {
        setSettings([](DictovaSettings& s) { s.selectedModel = "ggml-tiny"; });
    };
    // A state that the late answer would visibly change: had it been written, ready would be true
    // and the identifier ggml-base.
    modelBootstrapState().set(ModelBootstrapState{false, 0.0, {}, {}, {}});
    makeStore();
    store->send(Feature::Task{});
    store->receive(Feature::CheckPermissions{});
    store->receive<Feature::PermissionsUpdated>();
    store->cancelInFlightEffects();
    EXPECT_EQ(modelBootstrapState().get(), (ModelBootstrapState{false, 0.0, {}, {}, {}}));
    const auto made = takeCalls();
    EXPECT_EQ(std::count(made.begin(), made.end(), "isModelDownloaded(ggml-base)"), 1);
}

TEST_F(AppFeatureTest, PasteLastHotkeyFiresOnlyOnItsExactChord) {
    // The events name a side for each modifier, as a real keyboard does, while the hotkey setting
    // names none. Left Option with right Shift must still match Option+Shift.
    const Modifier optionLeft{Modifier::Kind::option, Modifier::Side::left};
    const Modifier shiftRight{Modifier::Kind::shift, Modifier::Side::right};
    const Modifier commandLeft{Modifier::Kind::command, Modifier::Side::left};
    struct Case {
        const char* name;
        KeyEvent event;
        bool fires;
    };
    const std::vector<Case> cases{
        {"Option+Shift+V", {Key::v, Modifiers{optionLeft, shiftRight}}, true},
        {"Option+V", {Key::v, Modifiers{optionLeft}}, false},
        {"Option+Shift+Command+V", {Key::v, Modifiers{optionLeft, shiftRight, commandLeft}}, false},
        {"Option+Shift+B", {Key::b, Modifiers{optionLeft, shiftRight}}, false},
        {"the release after it (no key)", {std::nullopt, Modifiers{optionLeft, shiftRight}}, false},
    };
    makeStore();
    startTask();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The return value tells whether the event is swallowed. A chord with one modifier too few
        // or too many, or with another key, must reach the program in front.
        EXPECT_EQ(pressKey(c.event), c.fires);
        if (c.fires) {
            store->receive(Feature::PasteLastTranscript{});
        }
    }
    // The settings screen is taking a new chord: the old one goes through.
    isSettingPasteLastTranscriptHotkey().set(true);
    EXPECT_FALSE(pressKey({Key::v, Modifiers{optionLeft, shiftRight}}));
    isSettingPasteLastTranscriptHotkey().set(false);
    // Without a hotkey, or with a modifier-only one, nothing is ever swallowed.
    for (const std::optional<HotKey>& hotkey :
         {std::optional<HotKey>(),
          std::optional<HotKey>(HotKey{std::nullopt, Modifiers{Modifier::option}})}) {
        // The handler registered at the start is still the one being asked. It has to read the
        // hotkey at each key press for this change to count.
        setSettings([&](DictovaSettings& s) { s.pasteLastTranscriptHotkey = hotkey; });
        EXPECT_FALSE(pressKey({Key::v, Modifiers{optionLeft, shiftRight}}));
    }
    store->cancelInFlightEffects();
    EXPECT_FALSE(keyHandler) << "the handler stays registered after the task ended";
}

TEST_F(AppFeatureTest, PasteLastChordIsDeclaredSwallowableAndFollowsTheSetting) {
    makeStore();
    startTask();
    setSettings([](DictovaSettings& s) {
        s.pasteLastTranscriptHotkey = HotKey{Key::b, Modifiers{Modifier::control}};
    });
    store->skipReceivedActions();
    store->cancelInFlightEffects();
    // Held to the end of the test, as grabs is read directly. Nothing below may call note() or
    // takeCalls(), which would lock the same mutex again.
    std::lock_guard lock(mutex);
    // One declaration at the start, one for the changed hotkey and an empty one when the task is
    // cancelled. ASSERT stops the test here on another count, so the indexes below stay in range.
    ASSERT_EQ(grabs.size(), 3u);
    for (const auto& [owner, chords] : grabs) {
        EXPECT_EQ(owner, "pasteLastTranscript");
    }
    EXPECT_EQ(grabs[0].second,
              (std::vector<ChordGrab>{{Key::v, Modifiers{Modifier::option, Modifier::shift}}}));
    EXPECT_EQ(grabs[1].second, (std::vector<ChordGrab>{{Key::b, Modifiers{Modifier::control}}}));
    EXPECT_TRUE(grabs[2].second.empty()) << "the grab outlives the task";
}

TEST_F(AppFeatureTest, PasteLastTranscriptPastesTheNewestEntryOnly) {
    makeStore();
    store->send(Feature::PasteLastTranscript{});
    EXPECT_TRUE(takeCalls().empty());

    Transcript newest;
    newest.text = "newest words";
    Transcript older;
    older.text = "older words";
    // The history keeps the newest entry first, so index 0 is the one to paste.
    transcriptionHistory().set(TranscriptionHistory{{newest, older}});
    store->send(Feature::PasteLastTranscript{});
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"paste(newest words)"});
}

TEST_F(AppFeatureTest, StartUpRegistersAccessibilityOnlyWhenItIsNotGranted) {
    for (const PermissionStatus status : allPermissionStatuses) {
        SCOPED_TRACE(description(status));
        // Set before the task starts, since the start-up reads it once on the way to deciding
        // whether to register. Denied and undetermined alike lead to a registration.
        acc = status;
        setSettings([](DictovaSettings& s) { s.selectedModel = ""; });
        makeStore();
        store->send(Feature::Task{});
        store->skipReceivedActions();
        store->cancelInFlightEffects();
        const auto made = takeCalls();
        const bool registered =
            std::find(made.begin(), made.end(), "registerAccessibility") != made.end();
        EXPECT_EQ(registered, status != PermissionStatus::granted);
        store.reset();
    }
}

TEST_F(AppFeatureTest, BecomingActiveChecksThePermissionsAgain) {
    makeStore();
    startTask();
    mic = PermissionStatus::denied;
    acc = PermissionStatus::granted;
    input = PermissionStatus::denied;
    // Losing the focus must cause nothing: the first action received is the AppActivated that
    // belongs to didBecomeActive.
    activations->yield(AppActivation::willResignActive);
    activations->yield(AppActivation::didBecomeActive);
    store->receive(Feature::AppActivated{});
    store->receive(Feature::CheckPermissions{});
    store->receive(Feature::PermissionsUpdated{PermissionStatus::denied, PermissionStatus::granted,
                                               PermissionStatus::denied},
                   [](State& s) {
                       s.microphonePermission = PermissionStatus::denied;
                       s.accessibilityPermission = PermissionStatus::granted;
                       s.inputMonitoringPermission = PermissionStatus::denied;
                   });
    store->cancelInFlightEffects();
}

}  // namespace
}  // namespace dictova::testing
