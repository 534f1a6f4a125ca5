// The start-up work of the settings screen: languages, the three loads, the microphone refreshes
// and the key-event loop, and what is left once the screen is gone.
#include <chrono>

#include "features/settings/SettingsFixture.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;

// Only this request has to be received. The model list that the child loads in answer is dropped
// by the fixture's filter.
const Action fetchModels = Feature::ModelDownload{ModelDownloadFeature::FetchModels{}};

class SettingsTaskTest : public SettingsTest {
  protected:
    // Call this before startTask, because the languages are read while the Task action is handled.
    void writeLanguages(const std::string& text) {
        TestHome::write(resources / "languages.json", text);
    }

    // Sends `task` and checks its three loads; `languages` is what the screen should list.
    void startTask(const std::vector<Language>& languages = {}) {
        // The gate must be in place before the task is sent. It holds the device load back until
        // the local model answer has been received; otherwise the two answers could arrive in
        // either order and the fixed sequence below would fail at random.
        devicesGate = std::make_shared<Gate>();
        makeStore();
        // The languages change in the step of Task itself, not through a later action, so they are
        // expected on the send.
        store->send(Feature::Task{}, [&](State& s) { s.languages = languages; });
        store->receive(fetchModels);
        store->receive(Feature::LoadAvailableInputDevices{});
        store->receive(Feature::LoadLocalLLMModels{});
        store->receive(Feature::LocalLLMModelsLoaded{});
        devicesGate->open();
        store->receive(Feature::AvailableInputDevicesLoaded{devices, defaultDevice}, [&](State& s) {
            s.availableInputDevices = devices;
            s.defaultInputDeviceName = defaultDevice;
        });
    }

    // No state change is expected, because the fake returns the same devices and default as the
    // first load. A test that alters them in between has to state the change itself.
    void receiveDeviceReload() {
        store->receive(Feature::LoadAvailableInputDevices{});
        store->receive(Feature::AvailableInputDevicesLoaded{devices, defaultDevice});
    }
};

TEST_F(SettingsTaskTest, ABurstOfDeviceChangesGivesOneReloadHalfASecondAfterTheLast) {
    writeLanguages(R"([{"code": "en", "name": "English"}])");
    startTask({{"en", "English"}});
    deviceChanges->yield({AudioInputDeviceChange::Kind::added, "alsa_input.usb-2"});
    // Each change arrives as an action at once; only the reload that follows it is delayed.
    store->receive(Feature::InputDevicesChanged{});
    store->advance(200ms);
    deviceChanges->yield({AudioInputDeviceChange::Kind::removed, "alsa_input.usb-2"});
    store->receive(Feature::InputDevicesChanged{});
    store->advance(400ms);  // 0.6 s after the first change, 0.4 s after the second
    // The second change came at 200 ms, so its half second ends at 700 ms, which is 200 + 400 +
    // 100. The first change alone would have given a reload at 500 ms, and none is received there.
    store->advance(100ms);
    receiveDeviceReload();
    store->send(Feature::TaskCancelled{});
}

TEST_F(SettingsTaskTest, ThePeriodicRefreshRunsOnlyWhileTheApplicationIsActive) {
    startTask();
    applicationActive = false;
    // Nothing is received for this stretch. The refresh missed here is not made up later either:
    // 240 s in all give a single reload, the one from the active half.
    store->advance(120s);
    applicationActive = true;
    store->advance(120s);
    receiveDeviceReload();
    store->send(Feature::TaskCancelled{});
}

TEST_F(SettingsTaskTest, KeyEventsReachTheCaptureWhileTheScreenIsShown) {
    startTask();
    store->send(Feature::StartSettingHotKey{});
    // The press names the left control key, while the hotkey expected below holds plain
    // Modifier::control, so the side is not kept in this capture.
    const dictova::KeyEvent press{Key::k,
                                  {Modifier{Modifier::Kind::control, Modifier::Side::left}}};
    keys->yield(press);
    store->receive(Feature::KeyEvent{press});
    // The captured hotkey goes into the shared settings, not the feature's own state, so it is
    // checked here and the receive above states no change.
    EXPECT_EQ(settings().hotkey, (HotKey{Key::k, {Modifier::control}}));
    store->send(Feature::TaskCancelled{});
}

TEST_F(SettingsTaskTest, AfterTheScreenLeftNothingIsSentAndNoObserverRemains) {
    startTask();
    deviceChanges->yield({AudioInputDeviceChange::Kind::added, "alsa_input.usb-2"});
    store->receive(Feature::InputDevicesChanged{});
    store->send(Feature::TaskCancelled{});  // also drops the reload still waiting

    // Capture is switched on again so that the key below would change the hotkey if a loop still
    // delivered it. Without this, the check for the default hotkey would prove nothing.
    store->send(Feature::StartSettingHotKey{});
    keys->yield({Key::k, {}});
    deviceChanges->yield({AudioInputDeviceChange::Kind::removed, "alsa_input.usb-2"});
    // Long enough for the half-second reload and for two periodic refreshes of 120 s, had either
    // survived the cancel.
    store->advance(240s);
    store->finish();
    EXPECT_EQ(settings().hotkey, defaultHotkey());
    // The loops gave their streams back, which removes the key handler behind them.
    EXPECT_EQ(keys.use_count(), 1);
    EXPECT_EQ(deviceChanges.use_count(), 1);
    // StartSettingHotKey left this flag on, and it is shared rather than held by the store, so the
    // test puts it back itself.
    isSettingHotKey().set(false);
}

TEST_F(SettingsTaskTest, TheLanguagesResourceIsReadAtEveryAppearance) {
    struct Row {
        const char* name;
        std::optional<std::string> file;
        std::vector<Language> languages;
        bool logsError;
    };
    // One bad row rejects the whole file: the list stays empty and the error is logged. A missing
    // code is valid and counts as a value of its own, so of two rows without a code only the
    // first, "Auto", is kept, just as for the two "en" rows.
    const Row rows[] = {
        {"missing", std::nullopt, {}, true},
        {"not JSON", "[{", {}, true},
        {"a row without a name", R"([{"code": "en"}])", {}, true},
        {"a row without code is auto",
         R"([{"name": "Auto-detect"}, {"code": "ja", "name": "Japanese"}])",
         {{std::nullopt, "Auto-detect"}, {"ja", "Japanese"}},
         false},
        {"duplicates keep the first row",
         R"([{"code": "en", "name": "English"}, {"name": "Auto"}, {"code": "en", "name": "Again"},
             {"name": "Auto again"}])",
         {{"en", "English"}, {std::nullopt, "Auto"}},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the previous row wrote, so a row without a file really finds none. Removing
        // a file that does not exist is not an error.
        std::filesystem::remove(resources / "languages.json");
        if (row.file) {
            writeLanguages(*row.file);
        }
        // A new capture for each row keeps the count below to that row's own messages.
        LogCapture log(LogCapture::Output::silenced);
        startTask(row.languages);
        store->send(Feature::TaskCancelled{});
        store->finish();
        EXPECT_EQ(log.count("Failed to load languages JSON from bundle"), row.logsError ? 1u : 0u);
    }
}

TEST_F(SettingsTaskTest, PermissionRequestsAreLoggedAndAsked) {
    LogCapture log(LogCapture::Output::silenced);
    makeStore();
    store->send(Feature::RequestMicrophone{});
    store->send(Feature::RequestAccessibility{});
    store->send(Feature::RequestInputMonitoring{});
    // Waits for the requests to finish before the log of calls is read. Neither the granted nor
    // the refused answer sends an action back, so nothing is received here.
    store->finish();
    EXPECT_EQ(calls.all(),
              (std::vector<std::string>{"permissions.microphone", "permissions.accessibility",
                                        "permissions.inputMonitoring"}));
    EXPECT_EQ(
        log.lines("Settings"),
        (std::vector<std::string>{"User requested microphone permission from settings",
                                  "User requested accessibility permission from settings",
                                  "User requested input monitoring permission from settings"}));
}

}  // namespace
}  // namespace dictova::testing
