#include "app/DictovaAppDelegate.h"

#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "app/AppDependencies.h"
#include "app/CheckForUpdatesViewModel.h"
#include "app/ChildPrograms.h"
#include "app/CompletionSound.h"
#include "app/InstallLocation.h"
#include "app/MainWindowPages.h"
#include "app/QuitOnSignals.h"
#include "app/SettingsTabPage.h"
#include "app/SingleInstance.h"
#include "app/TaskbarListing.h"
#include "app/live/audio_player/AudioPlayerClientLive.h"
#include "app/live/sound_effects/SoundEffectsClientLive.h"
#include "arch/IssueReporting.h"
#include "clients/pasteboard/PasteboardClient.h"
#include "clients/recording/RecordingClient.h"
#include "clients/sound_effects/SoundEffectsClient.h"
#include "clients/transcript_persistence/TranscriptPersistenceClient.h"
#include "core/common/RunWithin.h"
#include "core/files/AppFiles.h"
#include "core/log/DictovaLog.h"
#include "features/shared/SharedKeys.h"
#include "features/transcription/WaitingRecordings.h"
#include "platform/dbus/SessionBusWatch.h"
#include "platform/qt/QtMainExecutor.h"
#include "ui/app/MainWindow.h"
#include "ui/app/MenuBarMenu.h"
#include "ui/app/OnboardingWindow.h"
#include "ui/app/OverlayMapping.h"
#include "ui/common/DesktopMotionSetting.h"
#include "ui/common/Localization.h"
#include "ui/overlay/InvisibleWindow.h"

#ifndef DICTOVA_VERSION
#define DICTOVA_VERSION "0.0.0"
#endif

namespace dictova {

using namespace std::chrono_literals;

void bootstrapDiagnostics() {
    static std::once_flag once;
    std::call_once(once,
                   [] { DictovaLog::diagnostics().notice("Diagnostics logging initialized"); });
}

void configureLocalCaches() {
    try {
        const std::filesystem::path folder = AppFiles::applicationSupportDirectory();
        // Before anything is read or written there: history and recordings an older version
        // left readable to every local user are closed to them first.
        if (const auto changed = AppFiles::closeToOtherUsers(folder); !changed.empty()) {
            DictovaLog::app().notice(
                "Made %d files and folders of %{private}s readable by their owner only",
                static_cast<int>(changed.size()), folder);
        }
        const std::filesystem::path cache = folder / "cache";
        std::filesystem::create_directories(cache);
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        DictovaLog::caches().info("XDG_CACHE_HOME set to %s", cache.string());
    } catch (const std::exception& error) {
        DictovaLog::caches().error("Failed to configure local caches: %s",
                                   std::string(error.what()));
    }
}

QString applicationFolderName() {
    try {
        return QString::fromStdString(AppFiles::applicationSupportDirectory().string());
    } catch (const std::exception&) {
        return QDir::homePath();
    }
}

namespace {

QSettings userDefaults() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("dictova"),
                     QStringLiteral("dictova"));
}

}  // namespace

DictovaAppDelegate::DictovaAppDelegate(QApplication& application) : application_(application) {
    QtMainExecutor::install();
    connect(&application_, &QCoreApplication::aboutToQuit, this,
            [this] { applicationWillTerminate(); });
}

DictovaAppDelegate::~DictovaAppDelegate() {
    setSharedWriteFailureObserver({});
    applicationWillTerminate();
    overlaySubscription_.cancel();
    sessionBus_.reset();
    menuBar_.reset();
    onboardingWindow_.reset();
    settingsWindow_.reset();
    invisibleWindow_.reset();
    store_.reset();
    dependencies_.reset();
}

bool DictovaAppDelegate::listenForOtherLaunches() {
    instance_ =
        std::make_unique<SingleInstance>(SingleInstance::socketPath(applicationFolderName()),
                                         [this] { applicationShouldHandleReopen(); });
    return instance_->ownsFolder();
}

Store<AppFeature>& DictovaAppDelegate::sharedAppStore() {
    if (!store_) {
        AppDependencies::Options options;
        options.mainThread = mainExecutor();
        options.appEvents = events_.client();
        options.terminate = [] {
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        };
        options.showPermissionHelp = [](PermissionHelp help) {
            const std::string text(permissionHelpText(help));
            QMetaObject::invokeMethod(
                qApp,
                [text] {
                    QMessageBox::information(nullptr, QStringLiteral("Dictova"),
                                             localized(QString::fromStdString(text)));
                },
                Qt::QueuedConnection);
        };
        dependencies_ = std::make_unique<AppDependencies>(std::move(options));
        store_.emplace(AppFeature::State{}, dependencies_->dependencies());
    }
    return *store_;
}

bool DictovaAppDelegate::trayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void DictovaAppDelegate::applicationDidFinishLaunching() {
    bootstrapDiagnostics();
    if (isTesting()) {
        DictovaLog::app().debug("Running in testing mode");
        return;
    }
    motion_ = std::make_unique<DesktopMotionSetting>();
    if (promptMoveToApplicationsIfNeeded()) {
        // The copy in ~/Applications is starting: a second tray icon, hotkey grab or window
        // from this one would compete with it until the sound ends.
        return;
    }
    languageSubscription_ = Localization::follow(dictovaSettings());

    Store<AppFeature>& store = sharedAppStore();
    const SoundEffectsClient sounds = dependencies_->dependencies().get<SoundEffectsClient>();
    preload_ = std::async(std::launch::async, [sounds] { sounds.preloadSounds(); });
    // What an earlier run could not move into Recordings (a full disk, and the quit's last try
    // failed too) goes in now, beside the start: nothing waits for the disk.
    earlierRecordings_ = std::async(
        std::launch::async,
        [persistence = dependencies_->dependencies().get<TranscriptPersistenceClient>()] {
            dictation::keepWaitingRecordings(persistence, transcriptionHistory());
        });

    DictovaLog::app().info("Application did finish launching");

    updates_ = std::make_unique<CheckForUpdatesViewModel>(DICTOVA_VERSION);
    MenuBarMenu::Handlers handlers;
    handlers.checkForUpdates = [this] { updates_->checkForUpdates(); };
    const PasteboardClient pasteboard = dependencies_->dependencies().get<PasteboardClient>();
    handlers.paste = [pasteboard](const std::string& text) {
        QThreadPool::globalInstance()->start([pasteboard, text] { pasteboard.paste(text); });
    };
    handlers.showSettings = [this] { applicationShouldHandleReopen(); };
    handlers.quit = [] { QCoreApplication::quit(); };
    menuBar_ = std::make_unique<MenuBarMenu>(transcriptionHistory(), dictovaSettings(),
                                             std::move(handlers));
    menuBar_->setCanCheckForUpdates(updates_->canCheckForUpdates());
    updates_->onCanCheckChanged = [this](bool canCheck) {
        menuBar_->setCanCheckForUpdates(canCheck);
    };
    menuBar_->trayIcon().show();
    sessionBus_ = std::make_unique<SessionBusWatch>(SessionBusWatch::Handlers{
        .lost = {},
        .returned = [this] { menuBar_->dockAgain(); },
    });

    applyDockIconPolicy();

    connect(&events_, &AppEventCenter::updateAppMode, this, [this] { handleAppModeUpdate(); });
    connect(&events_, &AppEventCenter::onboardingCompleted, this,
            [this] { handleOnboardingCompleted(); });
    connect(&events_, &AppEventCenter::activationRequested, this, [this] { bringForward(); });
    connect(&application_, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    dependencies_->permissions().applicationDidBecomeActive();
                } else if (state == Qt::ApplicationInactive) {
                    dependencies_->permissions().applicationWillResignActive();
                }
            });

    store.send(AppFeature::Task{});
    setupInvisibleWindow();
    reportFailedHistorySaves();

    const DictovaSettings settings = dictovaSettings().get();
    if (settings.hasCompletedOnboarding) {
        showMainWindow();
    } else {
        showOnboardingWindow();
    }
    bringForward();
}

void DictovaAppDelegate::reportFailedHistorySaves() {
    // The history stays in memory and is written again by itself once the disk takes it; the
    // user hears of it once on the overlay, so they know before quitting.
    const std::filesystem::path history = transcriptionHistory().key();
    setSharedWriteFailureObserver(
        [this, history](const std::filesystem::path& file, const std::string&) {
            if (file != history) {
                return;
            }
            QMetaObject::invokeMethod(
                this,
                [this] {
                    sharedAppStore().send(AppFeature::Transcription{TranscriptionFeature::ShowError{
                        std::string(dictation::historySaveFailureMessage())}});
                },
                Qt::QueuedConnection);
        });
}

void DictovaAppDelegate::setupInvisibleWindow() {
    if (invisibleWindow_) {
        return;
    }
    Store<AppFeature>& store = sharedAppStore();
    invisibleWindow_ = std::make_unique<InvisibleWindow>();
    const Shared<DictovaSettings> settings = dictovaSettings();
    auto render = [this, settings](const AppFeature::State& state) {
        invisibleWindow_->setInput(
            overlayInput(state.transcription, settings.get().notchCapsuleFontSize));
    };
    overlaySubscription_ = store.subscribe(render);
    render(store.state());
    // The dictation's own task (hotkey, level metering, warm-up) starts here, whether or not
    // the overlay is ever shown: the overlay only watches the state.
    store.send(AppFeature::Transcription{TranscriptionFeature::Task{}});
}

void DictovaAppDelegate::showMainWindow() {
    if (!settingsWindow_) {
        MainWindowServices services;
        services.checkForUpdates = [this] {
            if (updates_) {
                updates_->checkForUpdates();
            }
        };
        services.systemModeOffered = systemSpeechRecogniserOffered(
            dependencies_->dependencies().get<SystemTranscriptionClient>());
        settingsWindow_ =
            std::make_unique<MainWindow>(sharedAppStore(), mainWindowPages(std::move(services)));
        settingsWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
        settingsWindow_->setWindowIcon(application_.windowIcon());
        settingsWindow_->adjustSize();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            settingsWindow_->move(area.center() - settingsWindow_->rect().center());
        }
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
    applyDockIconPolicy();
}

void DictovaAppDelegate::showOnboardingWindow() {
    if (!onboardingWindow_) {
        onboardingWindow_ = std::make_unique<OnboardingWindow>(
            sharedAppStore().scope(AppFeature::onboardingScope()));
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            onboardingWindow_->move(area.center() - onboardingWindow_->rect().center());
        }
    }
    onboardingWindow_->show();
    onboardingWindow_->raise();
    onboardingWindow_->activateWindow();
}

void DictovaAppDelegate::applyDockIconPolicy() {
    const bool showDockIcon = dictovaSettings().get().showDockIcon;
    DictovaLog::app().debug("showDockIcon = %{bool}d", showDockIcon);
    // Without a tray the main window is the only way in, so it stays in the taskbar.
    if (settingsWindow_) {
        setListedInTaskbar(*settingsWindow_, showDockIcon || !trayAvailable());
    }
}

void DictovaAppDelegate::handleOnboardingCompleted() {
    if (onboardingWindow_) {
        onboardingWindow_->close();
        onboardingWindow_.reset();
    }
    showMainWindow();
}

void DictovaAppDelegate::handleAppModeUpdate() {
    QMetaObject::invokeMethod(
        this, [this] { applyDockIconPolicy(); }, Qt::QueuedConnection);
}

void DictovaAppDelegate::applicationShouldHandleReopen() {
    if (onboardingWindow_) {
        showOnboardingWindow();
    } else {
        showMainWindow();
    }
}

void DictovaAppDelegate::bringForward() {
    for (QWidget* window : {static_cast<QWidget*>(settingsWindow_.get()),
                            static_cast<QWidget*>(onboardingWindow_.get())}) {
        if (window && window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    }
}

void DictovaAppDelegate::applicationWillTerminate() {
    if (terminated_) {
        return;
    }
    terminated_ = true;
    // From here on the end of the process is bounded, whatever below or after this waits on.
    QuitDeadline::start();
    // The documents first: a recorder that hangs must not cost the user's history and settings.
    // Recordings that waited for room are moved in before the history is written.
    if (dependencies_) {
        dictation::saveBeforeQuit(dependencies_->dependencies().get<TranscriptPersistenceClient>(),
                                  transcriptionHistory());
    } else {
        flushSharedWrites();
    }
    // The event loop is ending: a task posted now would never run, so the recorder's and the
    // media clean-up run here, bounded. A clean-up that overruns goes on alone with its own
    // copy of the client, which keeps the recorder alive.
    if (dependencies_) {
        const RecordingClient recording = dependencies_->dependencies().get<RecordingClient>();
        if (runWithin(2s, [recording] { recording.cleanup(); })) {
            flushSharedWrites();
        } else {
            DictovaLog::app().error("The recorder's clean-up did not finish in time");
        }
    }
}

bool DictovaAppDelegate::promptMoveToApplicationsIfNeeded() {
    const char* appImage = std::getenv("APPIMAGE");
    InstallLocation::Places places;
    places.home = QDir::homePath().toStdString();
    places.downloads =
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString();
    places.desktop =
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
    QSettings defaults = userDefaults();
    const bool declined = defaults.value("hasDeclinedMoveToApplications", false).toBool();
    const std::optional<std::string> path =
        appImage ? std::optional<std::string>(appImage) : std::nullopt;
    if (!InstallLocation::shouldOfferMove(path, places, declined)) {
        return false;
    }
    const std::string language = dictovaSettings().get().uiLanguage;
    const auto texts = InstallLocation::offerTexts(language);
    QMessageBox offer;
    offer.setIcon(QMessageBox::Information);
    offer.setText(QString::fromStdString(texts.message));
    offer.setInformativeText(QString::fromStdString(texts.informative));
    QPushButton* move =
        offer.addButton(QString::fromStdString(texts.confirm), QMessageBox::AcceptRole);
    QPushButton* notNow =
        offer.addButton(QString::fromStdString(texts.decline), QMessageBox::RejectRole);
    offer.setDefaultButton(move);
    offer.exec();
    if (offer.clickedButton() == notNow) {
        defaults.setValue("hasDeclinedMoveToApplications", true);
        defaults.sync();
        DictovaLog::app().info("User declined move to Applications");
        return false;
    }
    const std::filesystem::path target = InstallLocation::targetPath(places.home);
    try {
        InstallLocation::copyIntoPlace(*path, target);
    } catch (const std::exception& error) {
        DictovaLog::app().error("Move to Applications failed: %{public}s",
                                std::string(error.what()));
        const auto failure = InstallLocation::failureTexts(language);
        QMessageBox::warning(nullptr, QString(),
                             QString::fromStdString(failure.message) + "\n\n" +
                                 QString::fromStdString(failure.informative));
        return false;
    }
    DictovaLog::app().info("Successfully moved app to %s", target.parent_path().string());
    playCompletionSound();
    // The copy must find no instance to hand over to, or it would only show ours and leave.
    instance_.reset();
    if (!startDetachedProgram({QString::fromStdString(target.string())})) {
        DictovaLog::app().error("Failed to relaunch from Applications: %s",
                                std::string("the program could not be started"));
    }
    // The old instance quits whether or not the new one started: once the desktop's sound has
    // played to its end (the freedesktop one lasts a little over a second), or after a second
    // for our own short one; a sound that never reports its end holds it no longer than five.
    QTimer::singleShot(completionSound_ ? std::chrono::seconds(5) : std::chrono::seconds(1), qApp,
                       [] { QCoreApplication::quit(); });
    return true;
}

void DictovaAppDelegate::playCompletionSound() {
    completionPlayers_ = std::make_unique<AudioPlayerClientLive>();
    SoundEffectsClientLive::Options options;
    options.settings = [] { return dictovaSettings().get(); };
    completionEffects_ = std::make_unique<SoundEffectsClientLive>(std::move(options));
    const SoundEffectsClient effects = completionEffects_->client();
    // Our own sound, should the desktop have none, plays only once decoded.
    effects.preloadSounds();
    completionSound_ =
        dictova::playCompletionSound(completionPlayers_->client(), effects, [] {
            // The player reports from a thread of its own.
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
}

}  // namespace dictova
