// The settings screens under test: the views get a store of the settings feature that runs
// the feature's own reducer, so what a control sends changes the state as in the program, but
// whose effects never run (no keyring, no devices, no key monitor). Every action the views
// send is logged as the program would describe it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "arch/Describe.h"
#include "arch/MainExecutor.h"
#include "arch/Scope.h"
#include "arch/Shared.h"
#include "arch/Store.h"
#include "features/settings/SettingsFeature.h"
#include "support/OffscreenApplication.h"
#include "support/TestHome.h"
#include "ui/common/Localization.h"
#include "ui/common/SymbolIcons.h"

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << "\"" << text.toStdString() << "\"";
}

namespace dictova::testing {

struct SettingsHostFeature {
    struct State {
        SettingsFeature::State settings;
        // What the views sent, and how the program's log would describe it.
        std::vector<SettingsFeature::Action> sent;
        std::vector<std::string> described;
    };
    struct Settings {
        SettingsFeature::Action action;
    };
    // A change the test makes to the state, as an effect of the program would.
    struct Change {
        std::function<void(SettingsFeature::State&)> apply;
    };
    struct ClearLog {};
    using Action = std::variant<Settings, Change, ClearLog>;

    static Effect<Action> reduce(State& state, const Action& action,
                                 const Dependencies& dependencies) {
        if (const auto* change = std::get_if<Change>(&action)) {
            change->apply(state.settings);
            return Effect<Action>::none();
        }
        if (std::holds_alternative<ClearLog>(action)) {
            state.sent.clear();
            state.described.clear();
            return Effect<Action>::none();
        }
        const auto& sent = std::get<Settings>(action).action;
        state.sent.push_back(sent);
        state.described.push_back(describe(sent));
        // The effects are dropped: the views are tested on what they send and show.
        (void)SettingsFeature::reduce(state.settings, sent, dependencies);
        return Effect<Action>::none();
    }
};

class SettingsHostTest : public ::testing::Test {
  protected:
    SettingsHostTest() {
        offscreenApplication();
        SymbolIcons::setThemeIconsEnabled(false);
        Localization::apply("en");
    }
    ~SettingsHostTest() override { resetSharedValuesForTesting(); }

    // Runs what the shared values and the views posted for the main thread.
    void settle() {
        for (int round = 0; round < 5; ++round) {
            executor_->runPending();
            QApplication::processEvents();
        }
    }

    void setSettings(const std::function<void(DictovaSettings&)>& change) {
        host.state().settings.dictovaSettings.withLock(change);
        settle();
    }
    DictovaSettings settings() const { return host.state().settings.dictovaSettings.get(); }
    void change(std::function<void(SettingsFeature::State&)> apply) {
        host.send(SettingsHostFeature::Change{std::move(apply)});
        settle();
    }
    const SettingsFeature::State& state() const { return host.state().settings; }

    // The actions the views sent since the last call.
    std::vector<SettingsFeature::Action> takeSent() {
        auto sent = host.state().sent;
        host.send(SettingsHostFeature::ClearLog{});
        return sent;
    }

    const std::vector<std::string>& described() const { return host.state().described; }

  private:
    TestHome home_;
    std::shared_ptr<ManualMainExecutor> executor_ = std::make_shared<ManualMainExecutor>();
    ScopedMainExecutor scopedExecutor_{executor_};

  protected:
    Store<SettingsHostFeature> host{SettingsHostFeature::State{}, Dependencies::test(), executor_};
    Store<SettingsFeature> store =
        host.scope(scope<SettingsHostFeature, SettingsFeature, SettingsHostFeature::Settings>(
            &SettingsHostFeature::State::settings));
};

}  // namespace dictova::testing
