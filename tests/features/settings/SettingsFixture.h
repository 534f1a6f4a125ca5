// The settings feature under test: a private home and resource folder, every client replaced by
// a fake that notes its calls, an in-memory keyring that can be told to fail.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "clients/app_events/AppEventsClient.h"
#include "clients/application_state/ApplicationStateClient.h"
#include "clients/file_manager/FileManagerClient.h"
#include "clients/key_event_monitor/KeyEventMonitorClient.h"
#include "clients/keychain/KeychainClient.h"
#include "clients/login_item/LoginItemClient.h"
#include "clients/permission/PermissionClient.h"
#include "clients/recording/RecordingClient.h"
#include "clients/system_transcription/SystemTranscriptionClient.h"
#include "clients/transcription/TranscriptionClient.h"
#include "core/log/LogCapture.h"
#include "features/settings/SettingsFeature.h"
#include "support/CallLog.h"
#include "support/FeatureFixture.h"
#include "support/Gate.h"
#include "support/TestHome.h"

namespace dictova::testing {

using Feature = SettingsFeature;
using State = Feature::State;
using Action = Feature::Action;

// The keyring: items by account; each operation can be made to fail.
class FakeKeyring {
  public:
    // The client's functions take the lock, but a test that seeds or reads this map directly does
    // not, so do that only while no effect is using the keyring.
    std::map<std::string, std::string> items;
    bool failSet = false;
    bool failDelete = false;

    // The three functions keep a pointer to this keyring and a reference to the log, so both must
    // stay alive for as long as the returned client can be called.
    KeychainClient client(CallLog& calls) {
        KeychainClient keychain;
        keychain.get = [this, &calls](const std::string& account) -> std::optional<std::string> {
            calls.add("keychain.get(" + account + ")");
            std::lock_guard lock(mutex_);
            auto found = items.find(account);
            // An account that was not stored gives nullopt, which stays distinct from an account
            // stored with an empty value.
            return found == items.end() ? std::nullopt : std::optional(found->second);
        };
        keychain.set = [this, &calls](const std::string& account, const std::string& value) {
            calls.add("keychain.set(" + account + ")");
            std::lock_guard lock(mutex_);
            // The call is already in the log at this point, so a refused save still shows as
            // attempted. The item stored before, if there is one, keeps its old value.
            if (failSet) {
                return false;
            }
            items[account] = value;
            return true;
        };
        keychain.delete_ = [this, &calls](const std::string& account) {
            calls.add("keychain.delete(" + account + ")");
            std::lock_guard lock(mutex_);
            if (failDelete) {
                return false;
            }
            // Deleting an account that is not there also succeeds, because erase simply removes
            // nothing. Only failDelete gives false.
            items.erase(account);
            return true;
        };
        return keychain;
    }

  private:
    std::mutex mutex_;
};

class SettingsTest : public FeatureFixture<Feature> {
  protected:
    // The constructor runs before the test body, so the resource folder is set up before a test
    // writes files into it or makes a store.
    SettingsTest() { useResourceFolder(); }

    void prepare(TestStore<Feature>& created) override { ignoreChildAnswers(created); }

    // What the children load in answer to the settings' requests is theirs to check; these
    // tests check that the settings ask.
    static void ignoreChildAnswers(TestStore<Feature>& store) {
        // Returning true drops the action from what a test must receive. Only the children's
        // answers are listed, so the requests themselves, such as FetchModels, must still be
        // received explicitly.
        store.ignoreReceived([](const Action& action) {
            if (const auto* models = std::get_if<Feature::ModelDownload>(&action)) {
                return std::holds_alternative<ModelDownloadFeature::ModelsLoaded>(models->action) ||
                       std::holds_alternative<ModelDownloadFeature::StorageInfoLoaded>(
                           models->action);
            }
            if (const auto* packs = std::get_if<Feature::SystemASR>(&action)) {
                return std::holds_alternative<SystemASRFeature::LocalesLoaded>(packs->action) ||
                       std::holds_alternative<SystemASRFeature::LocalesLoadFailed>(packs->action);
            }
            return false;
        });
    }

    // The fakes capture this and read the fixture's members when they are called, not when they
    // are installed. A test can therefore change a device list or a flag after the store exists,
    // and the next call sees the new value.
    void install(Dependencies& d) override {
        d.set(UuidGenerator::incrementing());
        d.set(keyring.client(calls));

        AppEventsClient events;
        events.post = [this](AppEvent event) {
            calls.add("post(" + std::string(notificationName(event)) + ")");
        };
        d.set(events);
        ApplicationStateClient application;
        application.isActive = [this] { return applicationActive.load(); };
        d.set(application);

        RecordingClient recording;
        recording.getAvailableInputDevices = [this] {
            calls.add("recording.devices");
            // The call is noted before the wait, so a load held at the gate already shows in the
            // log. With no gate set, the load answers at once.
            if (devicesGate) {
                devicesGate->wait();
            }
            return devices;
        };
        recording.getDefaultInputDeviceName = [this] { return defaultDevice; };
        recording.observeInputDeviceChanges = [this] {
            calls.add("recording.observeChanges");
            // This hands out another reference to the one stream the fixture holds. What a test
            // yields on deviceChanges thus reaches the observing loop, and use_count shows whether
            // a loop still holds it.
            return deviceChanges;
        };
        d.set(recording);

        KeyEventMonitorClient monitor;
        monitor.listenForKeyPress = [this] {
            calls.add("monitor.listen");
            return keys;
        };
        d.set(monitor);

        PermissionClient permissions;
        // The microphone request answers true and the input monitoring request false, so the two
        // cover both a granted and a refused permission.
        permissions.requestMicrophone = [this] {
            calls.add("permissions.microphone");
            return true;
        };
        permissions.requestAccessibility = [this] { calls.add("permissions.accessibility"); };
        permissions.requestInputMonitoring = [this] {
            calls.add("permissions.inputMonitoring");
            return false;
        };
        d.set(permissions);

        // Registering and unregistering fail alike, as a read-only autostart folder does.
        const auto changeLoginItem = [this](const char* call, bool registered) {
            // The inner function is stored in the client and outlives this call to install, so it
            // copies the call name and the target value. Capturing them by reference would leave
            // it pointing at locals that are gone.
            return [this, call, registered] {
                calls.add(call);
                // The throw comes before the assignment, so after a failure isRegistered still
                // reports the earlier state, while the log shows the attempt.
                if (loginItemFails) {
                    throw LoginItemError("read-only folder");
                }
                loginItemRegistered = registered;
            };
        };
        LoginItemClient loginItem;
        loginItem.registerItem = changeLoginItem("loginItem.register", true);
        loginItem.unregisterItem = changeLoginItem("loginItem.unregister", false);
        loginItem.isRegistered = [this] { return loginItemRegistered.load(); };
        d.set(loginItem);

        // The two children: the speech models on disk and the system recogniser's packs.
        TranscriptionClient transcription;
        transcription.getAvailableModels = [this] {
            calls.add("transcription.availableModels");
            return availableModels;
        };
        // This call and validateModelHealth are not logged, so a test that compares the whole log
        // sees only transcription.availableModels from this client.
        transcription.getRecommendedModels = [this] {
            return WhisperModelSupport{"ggml-base", availableModels, {}};
        };
        transcription.validateModelHealth = [](const std::string&) {
            return ModelHealthStatus::notDownloaded();
        };
        d.set(transcription);
        SystemTranscriptionClient system;
        system.isAvailable = [] { return false; };
        d.set(system);

        FileManagerClient fileManager;
        fileManager.showFolder = [this](const std::filesystem::path& folder) {
            calls.add("fileManager.show(" + folder.string() + ")");
        };
        d.set(fileManager);
    }

    CallLog calls;
    FakeKeyring keyring;
    // These three flags are atomic so that a test can flip them while an effect reads them. The
    // lists below are plain values and should be changed only while no load is running.
    std::atomic<bool> applicationActive{true};
    std::atomic<bool> loginItemFails{false};
    std::atomic<bool> loginItemRegistered{false};
    std::vector<std::string> availableModels{"ggml-base", "ggml-large-v3"};
    std::vector<AudioInputDevice> devices{{"alsa_input.usb-mic", "USB Microphone"}};
    std::optional<std::string> defaultDevice = "USB Microphone";
    // Null by default, which means device loads do not wait. Set it before the load starts, since
    // the fake looks at it once per call.
    std::shared_ptr<Gate> devicesGate;
    // The fixture keeps one reference for itself, so a use_count of 1 means that no loop holds the
    // stream any more.
    std::shared_ptr<KeyEventStream> keys = std::make_shared<KeyEventStream>();
    std::shared_ptr<AudioInputDeviceChangeStream> deviceChanges =
        std::make_shared<AudioInputDeviceChangeStream>();
};

}  // namespace dictova::testing
