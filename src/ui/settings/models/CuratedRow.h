// One model of the curated list: a radio mark, the name with its badge, the accuracy and speed
// ratings, an optional subtitle with the supported languages behind an info button, notes on
// missing files or a failed download, the storage size and the status area. A click anywhere
// chooses the model; the status area's buttons and the context menu download, repair,
// cancel, reveal and delete.
#pragma once

#include <functional>

#include "features/settings/model_download/ModelDownloadFeature.h"
#include "ui/settings/models/CuratedListPresenter.h"
#include "ui/settings/models/ListRow.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace dictova {

class StarRatingView;

class CuratedRow : public ListRow {
  public:
    using Send = std::function<void(ModelDownloadFeature::Action)>;

    explicit CuratedRow(Send send, QWidget* parent = nullptr);

    void render(const CuratedRowViewModel& model);
    const CuratedRowViewModel& model() const { return model_; }

    // The context menu's items for the shown state; empty when no item applies.
    void fillContextMenu(QMenu& menu) const override;

    // Whether the supported-languages popover is open. It belongs to the row, so it lasts as
    // long as the row does.
    bool showsLanguages() const { return showLanguages_; }
    void setShowLanguages(bool show);

    // The parts, for tests and pictures.
    QToolButton* statusButton() const { return statusButton_; }
    QToolButton* infoButton() const { return infoButton_; }
    QFrame* languagesPopover() const { return popover_; }
    QString statusToolTip() const;
    QLabel* errorLabel() const { return error_; }
    QLabel* missingFilesLabel() const { return missing_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* badgeLabel() const { return badge_; }

  protected:
    bool isChosen() const override { return model_.isSelected; }
    // Chooses the model.
    void clicked() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void sendAll(const std::vector<ModelDownloadFeature::Action>& actions) const;
    void refreshTexts();
    void placePopover();

    Send send_;
    CuratedRowViewModel model_;
    bool rendered_ = false;
    bool showLanguages_ = false;

    QLabel* radio_;
    QWidget* nameLine_;
    QLabel* name_;
    QLabel* badge_;
    StarRatingView* accuracyStars_;
    StarRatingView* speedStars_;
    QLabel* accuracyLabel_;
    QLabel* speedLabel_;
    QWidget* subtitleLine_;
    QLabel* subtitle_;
    QToolButton* infoButton_;
    QLabel* missing_;
    QLabel* error_;
    QLabel* storage_;
    QWidget* ring_;
    QLabel* statusIcon_;
    QToolButton* statusButton_;
    QFrame* popover_;
    QLabel* popoverTitle_;
    QLabel* popoverLanguages_;
};

}  // namespace dictova
