/*
 * Shows the local models as a column of rows, with a loading text and an optional storage view
 * below. presentLocalLLMModelSection builds one row model per catalogue entry, and render compares
 * the result with what is already on screen. Row widgets are replaced only when the sequence of
 * model ids changes, and the storage view only when its figures change or none exists. render
 * relies on rows_ and model.rows having equal length by the time it fills the rows.
 */
#include "ui/settings/preferences/LocalLLMModelSectionView.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

LocalLLMModelSectionViewModel presentLocalLLMModelSection(const SettingsFeature::State& state) {
    LocalLLMModelSectionViewModel model;
    for (const auto& entry : state.localLLMModels) {
        model.rows.push_back(presentLocalLLMModelRow(entry, state));
    }
    model.showsLoading = state.localLLMModels.empty();
    // The storage the speech-model screens gather, shown once either figure is known.
    const auto& storage = state.modelDownload;
    // One known figure is enough: 0 bytes used with 5000 available still gives a pair, while two
    // zeros leave the optional empty.
    if (storage.modelsUsedBytes != 0 || storage.diskAvailableBytes != 0) {
        model.storage = std::pair(storage.modelsUsedBytes, storage.diskAvailableBytes);
    }
    return model;
}

// The inner layouts start empty and fix the order of rows, loading text and storage view, so
// render can fill either one at any time.
LocalLLMModelSectionView::LocalLLMModelSectionView(Store<SettingsFeature> store,
                                                   StorageViewFactory makeStorageView,
                                                   QWidget* parent)
    : SettingsSectionView(std::move(store), presentLocalLLMModelSection, parent),
      makeStorageView_(std::move(makeStorageView)) {
    auto* layout = makeOwned<QVBoxLayout>(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    rowsLayout_ = makeOwned<QVBoxLayout>();
    rowsLayout_->setSpacing(10);
    layout->addLayout(rowsLayout_);
    loading_ = makeOwned<QLabel>(this);
    ViewKitStyle::makeCaption(loading_);
    layout->addWidget(loading_);
    storageLayout_ = makeOwned<QVBoxLayout>();
    storageLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(storageLayout_);
    start();
}

void LocalLLMModelSectionView::render(const LocalLLMModelSectionViewModel& model) {
    // Rows are kept while the list holds the same models, so a progress update only redraws.
    bool sameModels = rows_.size() == model.rows.size();
    // Order counts too: going from a, b to b, a is a mismatch and rebuilds the rows. The loop
    // stops at the first difference.
    for (std::size_t i = 0; sameModels && i < rows_.size(); ++i) {
        sameModels = rows_[i]->model().modelId == model.rows[i].modelId;
    }
    if (!sameModels) {
        for (auto* row : rows_) {
            // A row's own click can lead to this render, so deleting it at once could destroy an
            // object whose code is still running. hide() takes it off the screen until the event
            // loop deletes it.
            row->deleteLater();
            row->hide();
        }
        rows_.clear();
        for (std::size_t i = 0; i < model.rows.size(); ++i) {
            auto* row = makeOwned<LocalLLMModelRow>(store(), this);
            rowsLayout_->addWidget(row);
            rows_.push_back(row);
        }
    }
    // Kept and new rows both get their contents here; a new row holds only a default model until
    // then.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->render(model.rows[i]);
    }

    loading_->setText(localized("Loading models…"));
    loading_->setVisible(model.showsLoading);

    // With no view on screen the block runs on each render, so a factory that returned null
    // earlier is asked again as long as there are figures to show.
    if (model.storage != shownStorage_ || storageView_ == nullptr) {
        if (storageView_ != nullptr) {
            storageView_->deleteLater();
            storageView_->hide();
            storageView_ = nullptr;
        }
        shownStorage_ = model.storage;
        if (model.storage && makeStorageView_) {
            if (auto view = makeStorageView_(model.storage->first, model.storage->second)) {
                storageView_ = view.release();
                storageView_->setParent(this);
                storageLayout_->addWidget(storageView_);
            }
        }
    }
}

void LocalLLMModelSectionView::changeEvent(QEvent* event) {
    SettingsSectionView::changeEvent(event);
    // The presenter composes the rows' tooltips in the interface language: present them again.
    if (event->type() == QEvent::LanguageChange) {
        // Calling render with the old model would not be enough, since its strings are already
        // translated.
        refreshFromState();
    }
}

}  // namespace dictova
