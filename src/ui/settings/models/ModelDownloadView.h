// The on-device speech models in the transcription-model section of Settings: a red banner
// after a failed or cancelled download, a prompt while no model is on the machine (which
// blinks when dictation found no usable model), the curated model list, an error line, the
// choice between standard and streaming transcription, and the storage bar.
#pragma once

#include <QWidget>

#include "arch/Shared.h"
#include "features/settings/model_download/ModelDownloadFeature.h"
#include "ui/common/StorePage.h"
#include "ui/settings/models/ModelDownloadPresenter.h"

class QFrame;
class QLabel;

namespace dictova {

class AutoDownloadBannerView;
class CuratedList;
class HighlightOutline;
class SegmentedPicker;
class StorageInfoView;

class ModelDownloadView : public StorePage<ModelDownloadFeature, ModelDownloadViewModel> {
  public:
    // `shouldFlash` is the settings' request to highlight the prompt; the host passes each
    // change on through setShouldFlash().
    ModelDownloadView(Store<ModelDownloadFeature> store, bool shouldFlash,
                      QWidget* parent = nullptr);

    void setShouldFlash(bool shouldFlash);

    // The parts, for tests and pictures.
    AutoDownloadBannerView* failureBanner() const { return failureBanner_; }
    AutoDownloadBannerView* promptBanner() const { return promptBanner_; }
    HighlightOutline* promptHighlight() const { return highlight_; }
    CuratedList* curatedList() const { return list_; }
    QLabel* errorLine() const { return errorLine_; }
    QWidget* transcriptionStyle() const { return styleSection_; }
    SegmentedPicker* stylePicker() const { return picker_; }
    QLabel* styleDescription() const { return description_; }
    StorageInfoView* storageInfo() const { return storage_; }

    static constexpr int maximumWidth = 500;

  protected:
    void render(const ModelDownloadViewModel& model) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    AutoDownloadBannerView* failureBanner_;
    QWidget* promptBox_;
    AutoDownloadBannerView* promptBanner_;
    HighlightOutline* highlight_;
    CuratedList* list_;
    QLabel* errorLine_;
    QWidget* styleSection_;
    SegmentedPicker* picker_;
    QLabel* description_;
    StorageInfoView* storage_;
    // Counts the screen's appearances; an appearance task that finds a newer count was
    // cancelled by the screen going away.
    int appearance_ = 0;
    SharedSubscription settingsSubscription_;
    SharedSubscription bootstrapSubscription_;
};

}  // namespace dictova
