#include "app/MainWindowPages.h"

#include "app/ChildPrograms.h"
#include "app/SettingsTabPage.h"
#include "core/files/AppVersion.h"
#include "features/settings/SettingsFeature.h"
#include "platform/desktop/ApplicationIndex.h"
#include "ui/about/AboutView.h"
#include "ui/common/Owned.h"
#include "ui/history/HistoryView.h"
#include "ui/home/HomeTab.h"
#include "ui/settings/models/ModelDownloadView.h"
#include "ui/settings/models/StorageInfoView.h"
#include "ui/settings/models/SystemASRConfigView.h"
#include "ui/settings/preferences/AIEnhanceSectionView.h"
#include "ui/settings/preferences/GeneralSectionView.h"
#include "ui/settings/preferences/HistorySectionView.h"
#include "ui/settings/sections/PasteLastTranscriptHotkeyRow.h"
#include "ui/style/StyleTabView.h"
#include "ui/transforms/WordRemappingsView.h"

namespace dictova {

namespace {

std::size_t tabIndex(AppFeature::ActiveTab tab) {
    return static_cast<std::size_t>(tab);
}

// The settings page's sections that live in other view libraries.
SettingsPageHosts settingsPageHosts() {
    SettingsPageHosts hosts;
    hosts.model.speechModels = [](Store<ModelDownloadFeature> store) {
        auto* view = makeOwned<ModelDownloadView>(std::move(store), false);
        return HostedView{view, [view](bool flash) { view->setShouldFlash(flash); }};
    };
    hosts.model.languagePacks = [](Store<SystemASRFeature> store) {
        return HostedView{makeOwned<SystemASRConfigView>(std::move(store))};
    };
    auto storageView = [](std::uint64_t modelsBytes, std::uint64_t diskAvailableBytes) {
        return std::make_unique<StorageInfoView>(modelsBytes, diskAvailableBytes);
    };
    hosts.aiEnhance = [storageView](Store<SettingsFeature> store) -> QWidget* {
        return makeOwned<AIEnhanceSectionView>(std::move(store), storageView);
    };
    hosts.general = [](Store<SettingsFeature> store) -> QWidget* {
        return makeOwned<GeneralSectionView>(std::move(store));
    };
    hosts.history = [](Store<SettingsFeature> store) -> QWidget* {
        return makeOwned<HistorySectionView>(std::move(store), [](Store<SettingsFeature> row) {
            return std::make_unique<PasteLastTranscriptHotkeyRow>(std::move(row));
        });
    };
    return hosts;
}

}  // namespace

std::array<MainWindow::PageFactory, 6> mainWindowPages(MainWindowServices services) {
    std::array<MainWindow::PageFactory, 6> pages;
    pages[tabIndex(AppFeature::ActiveTab::home)] = &makeHomeTab;
    pages[tabIndex(AppFeature::ActiveTab::settings)] = settingsTabPageFactory(
        [](const Store<AppFeature>& app) { return app.scope(AppFeature::settingsScope()); },
        services.systemModeOffered, settingsPageHosts());
    pages[tabIndex(AppFeature::ActiveTab::history)] = [](const Store<AppFeature>& store) {
        return std::make_unique<HistoryView>(store.scope(AppFeature::historyScope()));
    };
    pages[tabIndex(AppFeature::ActiveTab::style)] = [](const Store<AppFeature>& store) {
        return std::make_unique<StyleTabView>(store.scope(AppFeature::settingsScope()),
                                              desktop::ApplicationIndex::shared());
    };
    pages[tabIndex(AppFeature::ActiveTab::remappings)] = [](const Store<AppFeature>& store) {
        return std::make_unique<WordRemappingsView>(store.scope(AppFeature::settingsScope()));
    };
    pages[tabIndex(AppFeature::ActiveTab::about)] =
        [checkForUpdates = services.checkForUpdates](const Store<AppFeature>&) {
            return std::make_unique<AboutView>(
                std::string(appVersion()), checkForUpdates, [](const QString& url) {
                    // The desktop's browser or mail program; whether it opened is not reported.
                    startDetachedProgram({QStringLiteral("xdg-open"), url});
                });
        };
    return pages;
}

}  // namespace dictova
