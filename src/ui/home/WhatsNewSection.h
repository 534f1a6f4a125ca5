// The Home tab's last card: the newest changelog entry rendered as Markdown, with a button that
// opens the whole changelog in a sheet. Whether the sheet is open is the home feature's
// `showingFullChangelog`, written through its binding both ways.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "features/home/HomeFeature.h"
#include "ui/common/Markdown.h"
#include "ui/home/HomePresenter.h"
#include "ui/home/HomeStyle.h"

namespace dictova {

class Card;
class ChangelogView;
class SheetDialog;

class WhatsNewSection : public QWidget {
  public:
    using Send = std::function<void(HomeFeature::Action)>;

    explicit WhatsNewSection(Send send, QWidget* parent = nullptr);
    ~WhatsNewSection() override;
    void render(const WhatsNewViewModel& model);

    // For tests and screenshots.
    QPushButton* fullChangelogButton() const { return fullChangelog_; }
    const MarkdownView* entryView() const { return entry_; }
    bool showsNoRecentChanges() const { return !noChanges_->isHidden(); }
    SheetDialog* sheet() const { return sheet_.get(); }
    ChangelogView* changelog() const { return changelog_; }

    static constexpr int sheetMinimumWidth = 500;
    static constexpr int sheetMinimumHeight = 400;

  private:
    void fillSheet();
    void setShowingFullChangelog(bool showing);

    Send send_;
    SectionHeader* header_;
    Card* card_;
    MarkdownView* entry_;
    QPushButton* fullChangelog_;
    QLabel* noChanges_;
    std::unique_ptr<SheetDialog> sheet_;
    ChangelogView* changelog_ = nullptr;
    bool presented_ = false;
};

}  // namespace dictova
