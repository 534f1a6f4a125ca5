/*
 * Shows one tab's page beside a sidebar and keeps both in step with the store's activeTab. A pick
 * in the sidebar only sends an action; the resulting state reaches render() through the
 * subscription, which swaps the page if the tab differs and then moves the highlight. One flag
 * keeps that highlight change from being sent back as a pick, and another keeps render() out while
 * a page is being built.
 */
#include "ui/app/MainWindow.h"

#include <QEvent>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QPalette>

#include "ui/app/AppIcon.h"
#include "ui/common/HeadingLabel.h"
#include "ui/common/Localization.h"

namespace dictova {

using Tab = AppFeature::ActiveTab;

const std::array<MainWindowTab, 6>& mainWindowTabs() {
    static const std::array<MainWindowTab, 6> tabs{{
        {Tab::home, "Home", "house", "go-home"},
        {Tab::settings, "Settings", "gearshape", "preferences-system"},
        {Tab::style, "Style", "textformat", "format-text-bold"},
        {Tab::remappings, "Transforms", "text.badge.plus", "edit-find-replace"},
        {Tab::history, "History", "clock", "document-open-recent"},
        {Tab::about, "About", "info.circle", "help-about"},
    }};
    return tabs;
}

namespace {
// Gives a tab's position in mainWindowTabs(), in the factories and among the sidebar rows. This
// holds only while the enum's values count from 0 in the order of that table; a tab inserted in
// one of them alone would bring up another tab's title and page.
int indexOf(Tab tab) {
    return static_cast<int>(tab);
}
}  // namespace

MainWindow::MainWindow(Store<AppFeature> store, std::array<PageFactory, 6> factories)
    : store_(std::move(store)), factories_(std::move(factories)) {
    setWindowTitle(QString());
    setFixedSize(700, 700);

    auto* layout = new QHBoxLayout(this);  // owned by this window, as are the widgets below
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* sidebarColumn = new QWidget(this);
    sidebarColumn->setObjectName("sidebar");
    sidebarColumn->setFixedWidth(190);
    sidebarColumn->setAutoFillBackground(true);
    QPalette sidebarPalette = sidebarColumn->palette();
    // Automatic filling paints with the Window role, so the sidebar's shade has to be put there.
    sidebarPalette.setColor(QPalette::Window, sidebarPalette.color(QPalette::AlternateBase));
    sidebarColumn->setPalette(sidebarPalette);
    auto* sidebarLayout = new QVBoxLayout(sidebarColumn);
    sidebarLayout->setContentsMargins(8, 12, 8, 0);

    sidebar_ = new QListWidget(sidebarColumn);
    sidebar_->setObjectName("tabs");
    sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
    sidebar_->setFrameShape(QFrame::NoFrame);
    sidebar_->setIconSize(QSize(18, 18));
    sidebar_->setSpacing(2);
    for (const auto& tab : mainWindowTabs()) {
        auto* row = new QListWidgetItem(themeIcon(tab.themeIcon), localized(tab.title), sidebar_);
        row->setSizeHint(QSize(0, 30));
        row->setData(Qt::UserRole, indexOf(tab.tab));
    }
    sidebarLayout->addWidget(sidebar_, 1);

    // The foot stays below the rows, however many there are.
    auto* footer = new QWidget(sidebarColumn);
    footer->setObjectName("footer");
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(16, 4, 16, 8);
    auto* icon = new QLabel(footer);
    icon->setPixmap(appIcon().pixmap(16, 16));
    icon->setFixedSize(16, 16);
    auto* opacity = new QGraphicsOpacityEffect(icon);
    opacity->setOpacity(0.3);
    icon->setGraphicsEffect(opacity);
    auto* name = new QLabel(QStringLiteral("Dictova"), footer);
    QFont caption = name->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.8);
    name->setFont(caption);
    name->setForegroundRole(QPalette::PlaceholderText);
    footerLayout->addWidget(icon);
    footerLayout->addWidget(name);
    footerLayout->addStretch(1);
    sidebarLayout->addWidget(footer);
    layout->addWidget(sidebarColumn);

    auto* detailColumn = new QWidget(this);
    detailColumn->setObjectName("detail");
    detail_ = new QVBoxLayout(detailColumn);
    detail_->setContentsMargins(20, 16, 20, 16);
    pageTitle_ = new HeadingLabel(QString(), detailColumn);
    pageTitle_->setObjectName("pageTitle");
    QFont titleFont = pageTitle_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    pageTitle_->setFont(titleFont);
    detail_->addWidget(pageTitle_);
    layout->addWidget(detailColumn, 1);

    // A press on a row, or a selection moved by the keyboard, tells the store; the store's
    // answer moves the highlight and the page.
    connect(sidebar_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        store_.send(AppFeature::SetActiveTab{static_cast<Tab>(item->data(Qt::UserRole).toInt())});
    });
    connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int row) {
        // render() also raises this signal when it moves the highlight, and rendering_ marks that
        // case. A row of -1 means that no row is current, which stands for no tab.
        if (!rendering_ && row >= 0) {
            store_.send(AppFeature::Binding{static_cast<Tab>(row)});
        }
    });

    // subscription_ is the last member declared and so the first destroyed, ahead of the page and
    // the other members its callback uses.
    subscription_ = store_.subscribe([this](const AppFeature::State& state) { render(state); });
    showTab(store_.state().activeTab);
    // The state is read afresh here: an action sent while the first page was being built may have
    // changed the tab, and render() ignored updates during that time.
    render(store_.state());
}

MainWindow::~MainWindow() = default;

std::unique_ptr<QWidget> MainWindow::placeholderPage(const char* title) {
    auto page = std::make_unique<QWidget>();
    page->setObjectName("placeholder");
    page->setAccessibleName(QString::fromUtf8(title));
    return page;
}

void MainWindow::render(const AppFeature::State& state) {
    // page_ is still null while a factory runs, so going on from here would enter showTab() a
    // second time from within itself.
    if (buildingPage_) {
        // The page being built sent an action (its task, say); it is the shown tab's page.
        return;
    }
    if (!page_ || state.activeTab != shownTab_) {
        showTab(state.activeTab);
    }
    rendering_ = true;
    if (sidebar_->currentRow() != indexOf(state.activeTab)) {
        sidebar_->setCurrentRow(indexOf(state.activeTab));
    }
    rendering_ = false;
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void MainWindow::retranslate() {
    const auto& tabs = mainWindowTabs();
    // The rows were added by walking this same table, so row i belongs to tabs[i].
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        sidebar_->item(static_cast<int>(i))->setText(localized(tabs[i].title));
    }
    pageTitle_->setText(localized(tabs[static_cast<std::size_t>(indexOf(shownTab_))].title));
}

void MainWindow::showTab(Tab tab) {
    shownTab_ = tab;
    const auto& entry = mainWindowTabs()[static_cast<std::size_t>(indexOf(tab))];
    pageTitle_->setText(localized(entry.title));
    // The old page is destroyed before the factory runs, so two pages never exist side by side.
    if (page_) {
        detail_->removeWidget(page_.get());
        page_.reset();
    }
    const auto& factory = factories_[static_cast<std::size_t>(indexOf(tab))];
    buildingPage_ = true;
    // An empty std::function tests as false, so the default `factories` argument gives each tab a
    // placeholder.
    page_ = factory ? factory(store_) : placeholderPage(entry.title);
    buildingPage_ = false;
    // The page now has both page_ and a Qt parent to delete it. page_ goes first, since members
    // are destroyed before the QWidget base deletes its children, and a deleted child removes
    // itself from its parent, so it is not deleted twice.
    page_->setParent(pageTitle_->parentWidget());
    detail_->addWidget(page_.get(), 1);
    // A widget added to a parent that is already on screen stays hidden until it is shown
    // explicitly.
    page_->show();
}

}  // namespace dictova
