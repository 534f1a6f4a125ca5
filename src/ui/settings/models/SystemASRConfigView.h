// The system speech recogniser's part of the transcription-model section: which recogniser
// serves, its language packs, the last error and how many of the system's language slots are
// used.
#pragma once

#include <QWidget>

#include "features/settings/system_asr/SystemASRFeature.h"
#include "ui/common/StorePage.h"
#include "ui/settings/models/SystemASRPresenter.h"

class QFrame;
class QLabel;

namespace dictova {

class SystemLocaleListView;

class SystemASRConfigView : public StorePage<SystemASRFeature, SystemASRConfigViewModel> {
  public:
    explicit SystemASRConfigView(Store<SystemASRFeature> store, QWidget* parent = nullptr);

    // The parts, for tests and pictures.
    QLabel* badge() const { return badge_; }
    QFrame* badgeFrame() const { return badgeFrame_; }
    QWidget* loadingLine() const { return loading_; }
    SystemLocaleListView* localeList() const { return list_; }
    QLabel* errorLine() const { return error_; }
    QLabel* slotsLine() const { return slots_; }

    static constexpr int maximumWidth = 500;

  protected:
    void render(const SystemASRConfigViewModel& model) override;
    void showEvent(QShowEvent* event) override;

  private:
    QFrame* badgeFrame_;
    QLabel* badgeIcon_;
    QLabel* badge_;
    QWidget* loading_;
    SystemLocaleListView* list_;
    QWidget* errorBox_;
    QLabel* errorIcon_;
    QLabel* error_;
    QWidget* slotsBox_;
    QLabel* slotsIcon_;
    QLabel* slots_;
};

}  // namespace dictova
