// The main window: a sidebar with the six tabs and the application's name at its foot, and
// the active tab's page beside it. The tab shown is the root state's activeTab, so another
// feature's request moves the window along; the window only sends the rows the user picks.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "arch/Store.h"
#include "arch/Subscription.h"
#include "features/app/AppFeature.h"

namespace dictova {

struct MainWindowTab {
    AppFeature::ActiveTab tab;
    const char* title;      // the row title and the page's title
    const char* symbol;     // the row's symbol name
    const char* themeIcon;  // the icon-theme name it is drawn with
};

// The six tabs in sidebar order.
const std::array<MainWindowTab, 6>& mainWindowTabs();

class MainWindow : public QWidget {
  public:
    // Builds the page of one tab. Pages are made when their tab is shown and destroyed when
    // another one is, so a page's own view state starts afresh while the feature state stays.
    using PageFactory = std::function<std::unique_ptr<QWidget>(const Store<AppFeature>& store)>;

    // Without a factory a tab shows an empty page with its title.
    explicit MainWindow(Store<AppFeature> store, std::array<PageFactory, 6> factories = {});
    ~MainWindow() override;

    AppFeature::ActiveTab shownTab() const { return shownTab_; }
    QWidget* page() const { return page_.get(); }
    QListWidget& sidebar() { return *sidebar_; }

    // The empty page of a tab whose screen does not exist yet.
    static std::unique_ptr<QWidget> placeholderPage(const char* title);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render(const AppFeature::State& state);
    void showTab(AppFeature::ActiveTab tab);
    // The sidebar's rows and the page title in the interface language.
    void retranslate();

    Store<AppFeature> store_;
    std::array<PageFactory, 6> factories_;
    QListWidget* sidebar_;
    QVBoxLayout* detail_;
    QLabel* pageTitle_;
    std::unique_ptr<QWidget> page_;
    AppFeature::ActiveTab shownTab_ = AppFeature::ActiveTab::home;
    bool rendering_ = false;
    bool buildingPage_ = false;
    Subscription subscription_;
};

}  // namespace dictova
