// The Settings tab's page over the root store: the settings child's store, the root state's
// three permission statuses (followed while the page lives, so a permission granted in the
// system settings shows at once), and whether the system speech recogniser can be chosen.
#pragma once

#include <QWidget>

#include <functional>

#include "arch/Store.h"
#include "arch/Subscription.h"
#include "clients/system_transcription/SystemTranscriptionClient.h"
#include "features/app/AppFeature.h"
#include "ui/app/MainWindow.h"
#include "ui/settings/page/SettingsView.h"

namespace dictova {

// The "System" transcription mode is offered when the recogniser is built in and has at
// least one language pack to offer.
bool systemSpeechRecogniserOffered(const SystemTranscriptionClient& client);

SettingsPermissions settingsPermissions(const AppFeature::State& state);

class SettingsTabPage : public QWidget {
  public:
    // `settings` is the root store's settings child.
    SettingsTabPage(Store<SettingsFeature> settings, const Store<AppFeature>& app,
                    bool systemModeOffered);

    SettingsView& view() const { return *view_; }

  private:
    SettingsView* view_;
    SettingsPermissions shown_;
    Subscription permissions_;
};

// The root store's settings child, as the root feature scopes it.
using SettingsStoreOf = std::function<Store<SettingsFeature>(const Store<AppFeature>&)>;

MainWindow::PageFactory settingsTabPageFactory(SettingsStoreOf settingsStore,
                                               bool systemModeOffered);

}  // namespace dictova
