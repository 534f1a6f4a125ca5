// What every use of the gallery shares: the registered pages, their store executor, and how
// a page is made and shown before it is photographed or read.
#include "ui/gallery/Gallery.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "clients/app_events/AppEventsClient.h"
#include "support/TestHome.h"
#include "ui/app/MainWindow.h"
#include "ui/common/Owned.h"

namespace dictova::gallery {

std::vector<Page>& pages() {
    static std::vector<Page> registered;
    return registered;
}

std::shared_ptr<ManualMainExecutor> galleryMain() {
    static auto executor = std::make_shared<ManualMainExecutor>();
    return executor;
}

std::unique_ptr<QWidget> padded(QWidget* content, int margin) {
    auto frame = std::make_unique<QWidget>();
    auto* layout = makeOwned<QVBoxLayout>(frame.get());
    layout->setContentsMargins(margin, margin, margin, margin);
    content->setParent(frame.get());
    layout->addWidget(content);
    layout->addStretch(1);
    return frame;
}

std::string galleryLanguage() {
    const char* language = std::getenv("DICTOVA_GALLERY_LANGUAGE");
    return language != nullptr && *language != '\0' ? language : "en";
}

Store<AppFeature> appStore(AppFeature::ActiveTab tab) {
    static const testing::TestHome home;
    Dependencies dependencies = Dependencies::test();
    AppEventsClient events;
    events.post = [](AppEvent) {};
    dependencies.set(events);
    AppFeature::State state;
    state.activeTab = tab;
    return Store<AppFeature>(std::move(state), dependencies, galleryMain());
}

ShownPage showPage(const Page& page) {
    ShownPage shown;
    shown.widget = page.make();
    if (!shown.widget) {
        return shown;
    }
    if (page.size.isValid() && page.size.height() == 0) {
        // Pictured at its own height: what its layout asks for at that width, never squashed
        // to its least height.
        const int width = page.size.width();
        const int wanted = shown.widget->hasHeightForWidth() ? shown.widget->heightForWidth(width)
                                                             : shown.widget->sizeHint().height();
        shown.widget->resize(width, std::max(wanted, shown.widget->sizeHint().height()));
    } else if (page.size.isValid()) {
        shown.widget->resize(page.size);
    } else {
        shown.widget->adjustSize();
    }
    shown.widget->show();
    QCoreApplication::processEvents();
    shown.subject = page.subject ? page.subject(*shown.widget) : shown.widget.get();
    QCoreApplication::processEvents();
    return shown;
}

namespace {

// The tab a page belongs to, by the prefix of its name.
AppFeature::ActiveTab tabOf(const std::string& pageName) {
    using Tab = AppFeature::ActiveTab;
    static const std::vector<std::pair<std::string, Tab>> prefixes{
        {"Settings_", Tab::settings},  {"ModelDownload_", Tab::settings},
        {"SystemASR_", Tab::settings}, {"AutoDownloadBanner_", Tab::settings},
        {"Style_", Tab::style},        {"Transforms_", Tab::remappings},
        {"History_", Tab::history},    {"About_", Tab::about},
    };
    for (const auto& [prefix, tab] : prefixes) {
        if (pageName.starts_with(prefix)) {
            return tab;
        }
    }
    return Tab::home;
}

}  // namespace

ShownPage showPageInPlace(const Page& page) {
    if (page.frame == Page::Frame::ownWindow) {
        Page own = page;
        own.size = QSize();
        return showPage(own);
    }
    // The page in place of its tab's own, under that tab's title (the view kit's parts under
    // Home's).
    const AppFeature::ActiveTab tab = tabOf(page.name);
    std::array<MainWindow::PageFactory, 6> factories;
    factories[static_cast<std::size_t>(tab)] =
        [&page](const Store<AppFeature>&) -> std::unique_ptr<QWidget> {
        auto made = page.make();
        if (page.size.height() != 0) {
            return made;
        }
        // A part of a page (pictured at its own height) stands in its page's scrolled column.
        auto column = std::make_unique<QScrollArea>();
        column->setFrameShape(QFrame::NoFrame);
        column->setWidgetResizable(true);
        column->setWidget(made.release());
        return column;
    };
    ShownPage shown;
    auto window = std::make_unique<MainWindow>(appStore(tab), std::move(factories));
    window->show();
    QCoreApplication::processEvents();
    shown.subject = page.subject ? page.subject(*window->page()) : window.get();
    QCoreApplication::processEvents();
    shown.widget = std::move(window);
    return shown;
}

}  // namespace dictova::gallery
