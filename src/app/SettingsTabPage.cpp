/*
 * Hosts the settings view in a page that keeps its permission statuses in step with the root
 * store. The page holds a copy of the statuses last seen, and its subscription compares each new
 * state with that copy, so unrelated state changes do not touch the view.
 */
#include "app/SettingsTabPage.h"

#include <QTimer>
#include <QVBoxLayout>

#include <exception>

#include "core/log/DictovaLog.h"
#include "ui/common/Owned.h"

namespace dictova {

bool systemSpeechRecogniserOffered(const SystemTranscriptionClient& client) {
    try {
        // Locales are asked for only once the client reports itself available.
        return client.isAvailable() && !client.supportedLocales().empty();
    } catch (const std::exception& error) {
        // No recogniser to offer; the settings still open.
        DictovaLog::settings().error("System speech recogniser unavailable: %s", error.what());
        return false;
    }
}

SettingsPermissions settingsPermissions(const AppFeature::State& state) {
    return {state.microphonePermission, state.accessibilityPermission,
            state.inputMonitoringPermission};
}

SettingsTabPage::SettingsTabPage(Store<SettingsFeature> settings, const Store<AppFeature>& app,
                                 bool systemModeOffered)
    : shown_(settingsPermissions(app.state())) {
    auto* layout = makeOwned<QVBoxLayout>(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = makeOwned<SettingsView>(std::move(settings), shown_, systemModeOffered, this);
    layout->addWidget(view_);
    permissions_ = app.subscribe([this](const AppFeature::State& state) {
        const SettingsPermissions now = settingsPermissions(state);
        if (now != shown_) {
            // Updated at once rather than in the timer, so a second notification with the same
            // statuses queues nothing more. The timer has the page as its context and is dropped
            // if the page goes first.
            shown_ = now;
            // The permissions section is built anew after the store has told everyone.
            QTimer::singleShot(0, this, [this, now] { view_->setPermissions(now); });
        }
    });
}

MainWindow::PageFactory settingsTabPageFactory(SettingsStoreOf settingsStore,
                                               bool systemModeOffered) {
    return [settingsStore = std::move(settingsStore),
            systemModeOffered](const Store<AppFeature>& app) -> std::unique_ptr<QWidget> {
        return std::make_unique<SettingsTabPage>(settingsStore(app), app, systemModeOffered);
    };
}

}  // namespace dictova
