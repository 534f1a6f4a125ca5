// The settings store as the settings screens see it, for widget tests: the real settings
// reducer behind a host that notes every action a view sends, in-memory fakes of the clients
// the screens reach (a keyring, the application's notices, the login item, the file manager),
// a private home, and one main thread that the test runs by hand.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "arch/MainExecutor.h"
#include "arch/Scope.h"
#include "arch/Shared.h"
#include "arch/Store.h"
#include "clients/app_events/AppEventsClient.h"
#include "clients/file_manager/FileManagerClient.h"
#include "clients/keychain/KeychainClient.h"
#include "clients/login_item/LoginItemClient.h"
#include "features/settings/SettingsFeature.h"
#include "support/CallLog.h"
#include "support/OffscreenApplication.h"
#include "support/TestHome.h"
#include "ui/common/Localization.h"
#include "ui/common/MenuPicker.h"
#include "ui/common/SymbolIcons.h"

namespace dictova::testing {

// What the fakes and the host saw, in order.
class SettingsPageLog : public CallLog {
  public:
    std::vector<SettingsFeature::Action> actions;  // main thread only
    // When false the host notes actions without reducing them: a test of what a control sends
    // that should not start the feature's effects (downloads, file removals).
    bool reduce = true;
};

// Picks `value` in the picker as a person does, which sends the picker's activation.
inline void choose(MenuPicker& picker, const QString& value) {
    const int index = picker.findData(value);
    ASSERT_GE(index, 0) << value.toStdString();
    picker.setCurrentIndex(index);
    emit picker.activated(index);
}

inline SettingsPageLog*& currentSettingsPageLog() {
    static SettingsPageLog* log = nullptr;
    return log;
}

struct SettingsHost {
    struct State {
        SettingsFeature::State settings;
    };
    struct Settings {
        SettingsFeature::Action action;
    };
    using Action = std::variant<Settings>;

    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies) {
        SettingsPageLog* log = currentSettingsPageLog();
        const auto& settingsAction = std::get<Settings>(action).action;
        if (log != nullptr) {
            log->actions.push_back(settingsAction);
            if (!log->reduce) {
                return Effect<Action>::none();
            }
        }
        return scope<SettingsHost, SettingsFeature, Settings>(&State::settings)
            .reduce(state, action, dependencies);
    }
};

class SettingsPageTest : public ::testing::Test {
  protected:
    SettingsPageTest() {
        offscreenApplication();
        SymbolIcons::setThemeIconsEnabled(false);
        Localization::apply("en");
        currentSettingsPageLog() = &log;
    }
    ~SettingsPageTest() override {
        currentSettingsPageLog() = nullptr;
        settle();
        resetSharedValuesForTesting();
    }

    // The settings store over `initial`; the shared settings are those of the private home.
    Store<SettingsFeature> makeStore(SettingsFeature::State initial = {}) {
        Dependencies dependencies = Dependencies::test();
        dependencies.set(UuidGenerator::incrementing());
        AppEventsClient events;
        events.post = [this](AppEvent event) {
            log.add("post(" + std::string(notificationName(event)) + ")");
        };
        dependencies.set(events);
        KeychainClient keychain;
        keychain.get = [this](const std::string& account) -> std::optional<std::string> {
            log.add("keychain.get(" + account + ")");
            std::lock_guard lock(keyringMutex);
            auto found = keyring.find(account);
            return found == keyring.end() ? std::nullopt : std::optional(found->second);
        };
        keychain.set = [this](const std::string& account, const std::string& value) {
            log.add("keychain.set(" + account + ")");
            std::lock_guard lock(keyringMutex);
            keyring[account] = value;
            return true;
        };
        keychain.delete_ = [this](const std::string& account) {
            log.add("keychain.delete(" + account + ")");
            std::lock_guard lock(keyringMutex);
            keyring.erase(account);
            return true;
        };
        dependencies.set(keychain);
        LoginItemClient loginItem;
        loginItem.registerItem = [this] { log.add("loginItem.register"); };
        loginItem.unregisterItem = [this] { log.add("loginItem.unregister"); };
        dependencies.set(loginItem);
        FileManagerClient fileManager;
        fileManager.showFolder = [this](const std::filesystem::path& folder) {
            log.add("fileManager.show(" + folder.filename().string() + ")");
        };
        dependencies.set(fileManager);

        host = std::make_unique<Store<SettingsHost>>(SettingsHost::State{std::move(initial)},
                                                     std::move(dependencies), main);
        return host->scope(scope<SettingsHost, SettingsFeature, SettingsHost::Settings>(
            &SettingsHost::State::settings));
    }

    void setSettings(const std::function<void(DictovaSettings&)>& change) {
        dictovaSettings().withLock(change);
        settle();
    }
    DictovaSettings settings() const { return dictovaSettings().get(); }

    // Runs the main thread's queue and Qt's events until `done` or a few seconds passed.
    bool settleUntil(const std::function<bool()>& done) {
        return main->runUntil(
            [&] {
                QCoreApplication::processEvents();
                return done();
            },
            std::chrono::seconds(5));
    }
    void settle() {
        for (int round = 0; round < 3; ++round) {
            main->runPending();
            QCoreApplication::processEvents();
        }
    }

    // The actions the views sent, of one kind.
    template <class A>
    std::vector<A> sent() const {
        std::vector<A> found;
        for (const auto& action : log.actions) {
            if (const auto* match = std::get_if<A>(&action)) {
                found.push_back(*match);
            }
        }
        return found;
    }
    // The fields the views' binding actions set, in order.
    std::vector<std::string> boundFields() const {
        std::vector<std::string> fields;
        for (const auto& binding : sent<SettingsFeature::BindingAction>()) {
            fields.push_back(binding.binding.field());
        }
        return fields;
    }

    TestHome home;
    std::shared_ptr<ManualMainExecutor> main = std::make_shared<ManualMainExecutor>();
    ScopedMainExecutor mainScope{main};
    SettingsPageLog log;
    std::mutex keyringMutex;
    std::map<std::string, std::string> keyring;
    std::unique_ptr<Store<SettingsHost>> host;
};

}  // namespace dictova::testing
