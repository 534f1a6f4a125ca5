/*
 * Builds a table of six page factories, each stored at the numeric value of its tab. No page is
 * made here: a page and its scoped store come into being when a factory is called with the root
 * store. The settings, style and remappings pages all work on the settings child, history has a
 * scope of its own, and the about page reads nothing from the store.
 */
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
#include "ui/style/StyleTabView.h"
#include "ui/transforms/WordRemappingsView.h"

namespace dictova {

namespace {

// The cast is unchecked, so a tab whose value is 6 or more would index past the end of the array.
std::size_t tabIndex(AppFeature::ActiveTab tab) {
    return static_cast<std::size_t>(tab);
}

}  // namespace

std::array<MainWindow::PageFactory, 6> mainWindowPages(MainWindowServices services) {
    std::array<MainWindow::PageFactory, 6> pages;
    pages[tabIndex(AppFeature::ActiveTab::home)] = &makeHomeTab;
    pages[tabIndex(AppFeature::ActiveTab::settings)] = settingsTabPageFactory(
        [](const Store<AppFeature>& app) { return app.scope(AppFeature::settingsScope()); },
        services.systemModeOffered);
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
    // The callback is captured by value because `services` is a parameter that ends with this
    // call, while the factory lives on in the returned array.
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
