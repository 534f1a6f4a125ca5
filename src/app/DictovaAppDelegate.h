// The application: the one store of the root feature, the start-up sequence, the three
// windows it makes itself (the recording overlay, the main window, the onboarding window),
// the tray menu, the reactions to the application-wide notifications, a second launch's
// request to show the main window, and the clean-up at quit.
#pragma once

#include <QApplication>
#include <QObject>

#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "arch/Store.h"
#include "arch/Subscription.h"
#include "clients/app_events/AppEventCenter.h"
#include "features/app/AppFeature.h"

namespace dictova {

class AppDependencies;
class AudioPlayer;
class AudioPlayerClientLive;
class CheckForUpdatesViewModel;
class DesktopMotionSetting;
class InvisibleWindow;
class MainWindow;
class MenuBarMenu;
class OnboardingWindow;
class SessionBusWatch;
class SingleInstance;
class SoundEffectsClientLive;

class DictovaAppDelegate : public QObject {
  public:
    explicit DictovaAppDelegate(QApplication& application);
    ~DictovaAppDelegate() override;

    // The start-up sequence; runs once the event loop is about to start.
    void applicationDidFinishLaunching();

    void setupInvisibleWindow();
    // Shows the overlay's error once when the history document cannot be written.
    void reportFailedHistorySaves();
    void showMainWindow();
    void showOnboardingWindow();
    void applyDockIconPolicy();
    // True when the program was copied into ~/Applications and its copy started: the copy takes
    // over, and this instance only plays the completion sound and quits.
    bool promptMoveToApplicationsIfNeeded();

    void handleOnboardingCompleted();
    void handleAppModeUpdate();
    // The application was launched again: the onboarding window while it exists, else the
    // main window.
    void applicationShouldHandleReopen();
    void applicationWillTerminate();

    // Listens for later launches; false when another instance owns the data folder.
    bool listenForOtherLaunches();

  private:
    Store<AppFeature>& sharedAppStore();
    void bringForward();
    void playCompletionSound();
    bool trayAvailable() const;

    QApplication& application_;
    AppEventCenter events_;
    std::unique_ptr<AppDependencies> dependencies_;
    std::optional<Store<AppFeature>> store_;
    // Read before any window is built: every animation of the program follows it.
    std::unique_ptr<DesktopMotionSetting> motion_;
    std::unique_ptr<InvisibleWindow> invisibleWindow_;
    std::unique_ptr<MainWindow> settingsWindow_;
    std::unique_ptr<OnboardingWindow> onboardingWindow_;
    std::unique_ptr<CheckForUpdatesViewModel> updates_;
    std::unique_ptr<MenuBarMenu> menuBar_;
    // Docks the tray icon again when a new session bus comes up after the old one went away.
    std::unique_ptr<SessionBusWatch> sessionBus_;
    std::unique_ptr<SingleInstance> instance_;
    std::future<void> preload_;
    // Recordings an earlier run left waiting for Recordings, moved in at start.
    std::future<void> earlierRecordings_;
    // The players of the completion sound: a moved instance makes no store, so no clients.
    std::unique_ptr<AudioPlayerClientLive> completionPlayers_;
    std::unique_ptr<SoundEffectsClientLive> completionEffects_;
    std::shared_ptr<AudioPlayer> completionSound_;
    Subscription overlaySubscription_;
    Subscription languageSubscription_;  // the interface follows `uiLanguage` live
    bool terminated_ = false;
};

// Writes "Diagnostics logging initialized" once per process.
void bootstrapDiagnostics();

// The application's data folder, which names the instance's socket.
QString applicationFolderName();

// Makes <data folder>/com.dictova.macos/cache and points XDG_CACHE_HOME at it, after closing
// the application folder to other users. Runs first in main(), before any thread that might
// read the environment.
void configureLocalCaches();

}  // namespace dictova
