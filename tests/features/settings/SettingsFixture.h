// The settings feature under test: a private home and resource folder, every client replaced by
// a fake that notes its calls, an in-memory keyring that can be told to fail.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "arch/IdleWait.h"
#include "arch/TestStore.h"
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
#include "core/files/Resources.h"
#include "core/log/LogCapture.h"
#include "features/settings/SettingsFeature.h"
#include "support/TestHome.h"

namespace dictova::testing {

using Feature = SettingsFeature;
using State = Feature::State;
using Action = Feature::Action;

// The calls the fakes received, in order, from any thread.
class SettingsCalls {
  public:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::vector<std::string> all() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// The keyring: items by account; each operation can be made to fail.
class FakeKeyring {
  public:
    std::map<std::string, std::string> items;
    bool failSet = false;
    bool failDelete = false;

    KeychainClient client(SettingsCalls& calls) {
        KeychainClient keychain;
        keychain.get = [this, &calls](const std::string& account) -> std::optional<std::string> {
            calls.add("keychain.get(" + account + ")");
            std::lock_guard lock(mutex_);
            auto found = items.find(account);
            return found == items.end() ? std::nullopt : std::optional(found->second);
        };
        keychain.set = [this, &calls](const std::string& account, const std::string& value) {
            calls.add("keychain.set(" + account + ")");
            std::lock_guard lock(mutex_);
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
            items.erase(account);
            return true;
        };
        return keychain;
    }

  private:
    std::mutex mutex_;
};

// Holds a fake's caller until the test opens it. The wait counts as idle, so the store does
// not wait for it.
class Gate {
  public:
    void wait() {
        std::unique_lock lock(mutex_);
        IdleWait idle;
        changed_.wait(lock, [this] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

class SettingsTest : public ::testing::Test {
  protected:
    SettingsTest() {
        std::filesystem::create_directories(resources);
        Resources::setResourceFolderForTesting(resources);
    }
    ~SettingsTest() override {
        store.reset();
        Resources::setResourceFolderForTesting(std::nullopt);
        resetSharedValuesForTesting();
    }

    void setSettings(const std::function<void(DictovaSettings&)>& change) {
        dictovaSettings().withLock(change);
    }
    DictovaSettings settings() const { return dictovaSettings().get(); }

    void makeStore(State initial = State{}) {
        store = std::make_unique<TestStore<Feature>>(std::move(initial),
                                                     [this](Dependencies& d) { install(d); });
        ignoreChildAnswers(*store);
    }

    // What the children load in answer to the settings' requests is theirs to check; these
    // tests check that the settings ask.
    static void ignoreChildAnswers(TestStore<Feature>& store) {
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

    void install(Dependencies& d) {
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
            if (devicesGate) {
                devicesGate->wait();
            }
            return devices;
        };
        recording.getDefaultInputDeviceName = [this] { return defaultDevice; };
        recording.observeInputDeviceChanges = [this] {
            calls.add("recording.observeChanges");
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

        LoginItemClient loginItem;
        loginItem.registerItem = [this] {
            calls.add("loginItem.register");
            if (loginItemFails) {
                throw LoginItemError("read-only folder");
            }
            loginItemRegistered = true;
        };
        loginItem.unregisterItem = [this] {
            calls.add("loginItem.unregister");
            if (loginItemFails) {
                throw LoginItemError("read-only folder");
            }
            loginItemRegistered = false;
        };
        loginItem.isRegistered = [this] { return loginItemRegistered.load(); };
        d.set(loginItem);

        // The two children: the speech models on disk and the system recogniser's packs.
        TranscriptionClient transcription;
        transcription.getAvailableModels = [this] {
            calls.add("transcription.availableModels");
            return availableModels;
        };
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

    TestHome home;
    std::filesystem::path resources = home.root() / "resources";
    SettingsCalls calls;
    FakeKeyring keyring;
    std::atomic<bool> applicationActive{true};
    std::atomic<bool> loginItemFails{false};
    std::atomic<bool> loginItemRegistered{false};
    std::vector<std::string> availableModels{"ggml-base", "ggml-large-v3"};
    std::vector<AudioInputDevice> devices{{"alsa_input.usb-mic", "USB Microphone"}};
    std::optional<std::string> defaultDevice = "USB Microphone";
    std::shared_ptr<Gate> devicesGate;
    std::shared_ptr<KeyEventStream> keys = std::make_shared<KeyEventStream>();
    std::shared_ptr<AudioInputDeviceChangeStream> deviceChanges =
        std::make_shared<AudioInputDeviceChangeStream>();
    std::unique_ptr<TestStore<Feature>> store;
};

}  // namespace dictova::testing
