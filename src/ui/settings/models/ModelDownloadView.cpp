/*
 * Builds the widgets of the model screen once and afterwards only shows, hides and refills them
 * from the view model. The store's state goes through the presenter to render(); user choices and
 * appearances go the other way, as actions sent to the store or, for the transcription style, as a
 * direct write to the shared settings. Changes of the two shared values call start() again. Each
 * appearance also posts a deferred task, which an appearance counter cancels when the screen goes
 * away first.
 */
#include "ui/settings/models/ModelDownloadView.h"

#include <QFrame>
#include <QLabel>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/common/Binding.h"
#include "ui/common/HighlightOutline.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/models/AutoDownloadBannerView.h"
#include "ui/settings/models/CuratedList.h"
#include "ui/settings/models/StorageInfoView.h"

namespace dictova {

namespace {

// The picker works with strings, so the boolean setting travels as one of these two. The segments,
// the selection and the callback must all use the same constants, or a choice would not map back
// to the setting.
const QString streamingValue = QStringLiteral("true");
const QString standardValue = QStringLiteral("false");

}  // namespace

ModelDownloadView::ModelDownloadView(Store<ModelDownloadFeature> store, bool shouldFlash,
                                     QWidget* parent)
    : StorePage(std::move(store), ModelDownloadPresenter::present, parent) {
    setMaximumWidth(maximumWidth);
    auto* column = makeOwned<QVBoxLayout>(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Built with empty content; render() fills it when there is a failure to show.
    failureBanner_ = makeOwned<AutoDownloadBannerView>(AutoDownloadBannerView::Content{}, this);
    column->addWidget(failureBanner_);

    // The banner sits in a box of its own so that render() can hide the prompt as a whole.
    promptBox_ = makeOwned<QWidget>(this);
    auto* promptLayout = makeOwned<QVBoxLayout>(promptBox_);
    promptLayout->setContentsMargins(0, 0, 0, 0);
    promptBanner_ =
        makeOwned<AutoDownloadBannerView>(AutoDownloadBannerView::Content{}, promptBox_);
    promptLayout->addWidget(promptBanner_);
    highlight_ = makeOwned<HighlightOutline>(promptBanner_);
    highlight_->setHighlighted(shouldFlash);
    column->addWidget(promptBox_);

    // The list is given this page's store, so both work on the same feature state.
    list_ = makeOwned<CuratedList>(this->store(), this);
    column->addWidget(list_);

    errorLine_ = makeOwned<QLabel>(this);
    errorLine_->setFont(ViewKitStyle::captionFont());
    errorLine_->setWordWrap(true);
    // Error texts come from the state. Plain text keeps QLabel from detecting markup in one and
    // rendering it as rich text.
    errorLine_->setTextFormat(Qt::PlainText);
    ViewKitStyle::setTextColour(errorLine_, ViewKitStyle::red());
    column->addWidget(errorLine_);

    styleSection_ = makeOwned<QWidget>(this);
    auto* styleColumn = makeOwned<QVBoxLayout>(styleSection_);
    styleColumn->setContentsMargins(0, 0, 0, 0);
    styleColumn->setSpacing(12);
    auto* divider = makeOwned<QFrame>(styleSection_);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    styleColumn->addWidget(divider);
    // Created without a parent; addLayout() below hands it to styleColumn.
    auto* pickerColumn = makeOwned<QVBoxLayout>();
    pickerColumn->setSpacing(4);
    picker_ = makeOwned<SegmentedPicker>(styleSection_);
    description_ = makeOwned<QLabel>(styleSection_);
    description_->setFont(ViewKitStyle::captionFont());
    description_->setWordWrap(true);
    ViewKitStyle::setTextColour(description_, ViewKitStyle::tertiaryText());
    pickerColumn->addWidget(picker_);
    pickerColumn->addWidget(description_);
    styleColumn->addLayout(pickerColumn);
    column->addWidget(styleSection_);
    // The one control that changes the settings itself: the choice is the user's own and
    // needs none of the reactions a settings action starts.
    const auto streaming = sharedBinding(this->store().state().dictovaSettings,
                                         &DictovaSettings::localStreamingEnabled);
    // The lambda holds its own copy of the binding and does not use the view. Choosing "true"
    // stores true, and any other value stores false.
    picker_->onChoose = [streaming](const QString& value) {
        streaming.set(value == streamingValue);
    };

    // The zeros are only placeholders: render() hides the bar until the model has figures, and
    // sets them when it does.
    storage_ = makeOwned<StorageInfoView>(0, 0, this);
    column->addWidget(storage_);
    column->addStretch(1);

    // render() dereferences the widget pointers without checks, and they have no initial values,
    // so all widgets must exist before this call.
    start();
    // Both shared values change without an action of this store: the style choice above, the
    // bootstrap state from the download's own tasks.
    settingsSubscription_ = this->store().state().dictovaSettings.subscribe(
        [this](const DictovaSettings&) { start(); });
    bootstrapSubscription_ = this->store().state().modelBootstrapState.subscribe(
        [this](const ModelBootstrapState&) { start(); });
}

void ModelDownloadView::setShouldFlash(bool shouldFlash) {
    highlight_->setHighlighted(shouldFlash);
}

void ModelDownloadView::render(const ModelDownloadViewModel& model) {
    failureBanner_->setVisible(model.failureMessage.has_value());
    if (model.failureMessage) {
        // The state keeps our failures' English texts: shown in the language of the moment.
        failureBanner_->setContent({localized("Download failed"), localized(*model.failureMessage),
                                    std::nullopt, AutoDownloadBannerView::Style::error});
    }
    // The banner's content is set even while the box is hidden, so it is up to date when the
    // prompt appears. An empty promptProgress means that no download is running.
    promptBox_->setVisible(model.showsPrompt);
    promptBanner_->setContent(
        {localized("Download a model to start transcribing"),
         localized("Choose a model below and tap download. Without a model, recordings "
                   "can't be transcribed."),
         model.promptProgress, AutoDownloadBannerView::Style::info});

    errorLine_->setVisible(model.errorLine.has_value());
    // Unlike the failure message, this text is shown as the state holds it, without going through
    // localized().
    errorLine_->setText(model.errorLine.value_or(QString()));

    styleSection_->setVisible(model.showsTranscriptionStyle);
    // Title, segments and description are set on each render rather than once in the constructor,
    // so each render looks the texts up anew.
    picker_->setTitle(localized("Transcription Style"));
    picker_->setSegments({{streamingValue, localized("Streaming"), "waveform"_symbol},
                          {standardValue, localized("Standard"), "doc.text"_symbol}});
    picker_->setSelection(model.streaming ? streamingValue : standardValue);
    description_->setText(model.streaming ? localized("See text appear live while recording.")
                                          : localized("Transcribe after recording stops."));

    // Without figures the bar is hidden and keeps its old numbers, which are replaced before it is
    // shown again.
    storage_->setVisible(model.storage.has_value());
    if (model.storage) {
        storage_->setFigures(model.storage->modelsBytes, model.storage->diskAvailableBytes);
    }
}

void ModelDownloadView::showEvent(QShowEvent* event) {
    StorePage::showEvent(event);
    if (event->spontaneous()) {
        return;  // the window came back from being minimised: not a new appearance
    }
    // Sent at once, without waiting for the deferred task below.
    send(ModelDownloadFeature::FetchModels{});
    // The appearance task: once the screen is up, load the list if it is still empty, then
    // measure the storage.
    const int appearance = ++appearance_;
    // A zero timer runs the task from the event loop, after this event has been handled. Passing
    // this as the context object drops the task if the view is destroyed first.
    QTimer::singleShot(0, this, [this, appearance] {
        // If the first showing sets the count to 1 and a hide raises it to 2, the waiting task
        // still holds 1 and stops here. A quick hide and show therefore leaves only the newest
        // task to run.
        if (appearance != appearance_ || !isVisible()) {
            return;
        }
        if (store().state().availableModels.empty()) {
            send(ModelDownloadFeature::FetchModels{});
        }
        send(ModelDownloadFeature::RefreshStorageInfo{});
    });
}

void ModelDownloadView::hideEvent(QHideEvent* event) {
    // Outdates a task that is still waiting in the event loop.
    ++appearance_;
    StorePage::hideEvent(event);
}

}  // namespace dictova
