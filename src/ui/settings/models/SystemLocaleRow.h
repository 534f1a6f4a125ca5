// One language pack of the system speech recogniser: a radio mark, the language's name and a
// status mark (downloading, installed, downloadable). A click chooses an installed pack or
// downloads another; installed packs can be deleted from the context menu.
#pragma once

#include <functional>

#include "features/settings/system_asr/SystemASRFeature.h"
#include "ui/settings/models/ListRow.h"
#include "ui/settings/models/SystemASRPresenter.h"

class QLabel;
class QMenu;

namespace dictova {

class SystemLocaleRow : public ListRow {
  public:
    using Send = std::function<void(SystemASRFeature::Action)>;

    SystemLocaleRow(SystemLocaleRowViewModel model, Send send, QWidget* parent = nullptr);

    const SystemLocaleRowViewModel& model() const { return model_; }
    // The context menu's items; none unless the pack is installed.
    void fillContextMenu(QMenu& menu) const override;
    // Whether the busy mark turns (a download of this pack runs).
    bool showsProgress() const;

  protected:
    bool isChosen() const override { return model_.selected; }
    // Chooses an installed pack or downloads another.
    void clicked() override;

  private:
    SystemLocaleRowViewModel model_;
    Send send_;
    QWidget* spinner_;
};

}  // namespace dictova
