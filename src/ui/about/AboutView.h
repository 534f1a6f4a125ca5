// The About tab: the program's version with an update check, the changelog in a sheet, and the
// product's links.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "ui/common/Symbol.h"

class QLabel;
class QPushButton;

namespace dictova {

class ChangelogView;
class FormSection;
class SheetDialog;

struct AboutLink {
    const char* title;
    Symbol symbol;
    const char* url;
};

// The five links, in the order shown.
const std::vector<AboutLink>& aboutLinks();

// The version as shown: the build's version, or "Unknown" when none was set.
QString aboutVersionText(const std::string& version);

class AboutView : public QWidget {
  public:
    // `checkForUpdates` asks the application's update checker for a check the user started;
    // `openLink` opens an address in the desktop's browser or mail program.
    AboutView(std::string version, std::function<void()> checkForUpdates,
              std::function<void(const QString& url)> openLink, QWidget* parent = nullptr);
    ~AboutView() override;

    QLabel& versionLabel() const { return *version_; }
    QPushButton& checkForUpdatesButton() const { return *check_; }
    QPushButton& showChangelogButton() const { return *showChangelog_; }
    const std::vector<QPushButton*>& linkButtons() const { return links_; }
    bool isShowingChangelog() const { return showingChangelog_; }
    // The changelog sheet while it exists.
    SheetDialog* changelogSheet() const { return sheet_; }
    ChangelogView* changelog() const { return changelog_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();
    void setShowingChangelog(bool showing);

    std::string versionValue_;
    std::function<void()> checkForUpdates_;
    std::function<void(const QString&)> openLink_;
    bool showingChangelog_ = false;
    QLabel* versionTitle_;
    QLabel* version_;
    QPushButton* check_;
    QLabel* changelogTitle_;
    QPushButton* showChangelog_;
    FormSection* linksSection_ = nullptr;
    std::vector<QPushButton*> links_;
    SheetDialog* sheet_ = nullptr;
    ChangelogView* changelog_ = nullptr;
};

}  // namespace dictova
