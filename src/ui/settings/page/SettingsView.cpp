/*
 * Builds the settings page as one scrolling column of sections on the same store, and shows or
 * hides three of them from a small page model. The permission statuses are not part of the store's
 * state: they arrive through setPermissions(), are kept in permissionStatuses_ and are combined
 * with the state whenever the model is presented. Show and hide events start and cancel the
 * feature's task, and taskRunning_ keeps the two paired.
 */
#include "ui/settings/page/SettingsView.h"

#include <QHideEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/common/Owned.h"
#include "ui/common/ScrollColumn.h"
#include "ui/settings/models/ModelDownloadView.h"
#include "ui/settings/models/StorageInfoView.h"
#include "ui/settings/models/SystemASRConfigView.h"
#include "ui/settings/preferences/AIEnhanceSectionView.h"
#include "ui/settings/preferences/GeneralSectionView.h"
#include "ui/settings/preferences/HistorySectionView.h"
#include "ui/settings/sections/HotKeySectionView.h"
#include "ui/settings/sections/LanguageSectionViews.h"
#include "ui/settings/sections/MicrophoneSelectionSectionView.h"
#include "ui/settings/sections/PasteLastTranscriptHotkeyRow.h"
#include "ui/settings/sections/SoundSectionView.h"

namespace dictova {

// The order matters: "cloud" is decided before the model's name is read, so cloud mode with a
// "parakeet-" model still selected gives true. Outside the cloud that model gives false, "system"
// gives false with any model, and other modes give true.
bool showsOutputLanguage(const std::string& transcriptionMode, const std::string& selectedModel) {
    if (transcriptionMode == "cloud") {
        return true;
    }
    if (selectedModel.starts_with("parakeet-") || selectedModel.starts_with("qwen3-")) {
        return false;
    }
    return transcriptionMode != "system";
}

SettingsPageModel presentSettingsPage(const SettingsFeature::State& state,
                                      const SettingsPermissions& permissions) {
    // Read once, so the mode and the model come from the same copy of the settings.
    const DictovaSettings settings = state.dictovaSettings.get();
    // Filled by position: permissions, output language, microphone. All three are bool, so a
    // changed order would still compile.
    return {!permissions.allGranted(),
            showsOutputLanguage(settings.transcriptionMode, settings.selectedModel),
            permissions.microphone == PermissionStatus::granted &&
                !state.availableInputDevices.empty()};
}

namespace {

// The views of the model section's other features: the speech-model list, which highlights
// its download prompt when asked, and the system recogniser's language packs.
ModelSectionHosts modelSectionViews() {
    ModelSectionHosts hosts;
    hosts.speechModels = [](Store<ModelDownloadFeature> store) {
        auto* view = makeOwned<ModelDownloadView>(std::move(store), false);
        // The callback holds the bare view pointer and may be called only while that view exists.
        return HostedView{view, [view](bool flash) { view->setShouldFlash(flash); }};
    };
    hosts.languagePacks = [](Store<SystemASRFeature> store) {
        return HostedView{makeOwned<SystemASRConfigView>(std::move(store))};
    };
    return hosts;
}

// This and pasteLastRow are handed to their sections as functions; the unique_ptr passes the new
// widget to whoever calls them.
std::unique_ptr<QWidget> storageView(std::uint64_t modelsBytes, std::uint64_t diskAvailableBytes) {
    return std::make_unique<StorageInfoView>(modelsBytes, diskAvailableBytes);
}

std::unique_ptr<QWidget> pasteLastRow(Store<SettingsFeature> store) {
    return std::make_unique<PasteLastTranscriptHotkeyRow>(std::move(store));
}

}  // namespace

// The base is constructed before permissionStatuses_, so the presenter must not run until the
// constructor's body, where setPermissions() and start() are called.
SettingsView::SettingsView(Store<SettingsFeature> store, SettingsPermissions permissions,
                           bool systemModeOffered, QWidget* parent)
    : SettingsSectionView(
          std::move(store),
          [this](const SettingsFeature::State& state) {
              return presentSettingsPage(state, permissionStatuses_);
          },
          parent),
      permissionStatuses_(permissions) {
    auto* outer = makeOwned<QVBoxLayout>(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = makeScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    // Has no parent until setWidget() below gives it to the scroll area.
    auto* content = makeOwned<QWidget>();
    content->setObjectName("settingsColumn");
    // The column is exactly as wide as the viewport whatever its rows would like: the window
    // cannot be widened, so what does not fit wraps, stacks or elides inside it, and a focused
    // control never scrolls the page sideways.
    content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column_ = makeOwned<QVBoxLayout>(content);
    column_->setContentsMargins(0, 0, 12, 12);
    column_->setSpacing(20);

    // The parameter of the same name has been moved from, so the store is taken from the base.
    const Store<SettingsFeature>& settings = this->store();
    column_->addWidget(makeOwned<InterfaceLanguageSectionView>(settings, content));
    // A fixed place in the column: the section inside can be replaced without disturbing its
    // position.
    permissionsPlace_ = makeOwned<QWidget>(content);
    permissionsHolder_ = makeOwned<QVBoxLayout>(permissionsPlace_);
    permissionsHolder_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(permissionsPlace_);
    model_ = makeOwned<ModelSectionView>(settings, systemModeOffered, modelSectionViews(), content);
    column_->addWidget(model_);
    outputLanguage_ = makeOwned<LanguageSectionView>(settings, content);
    column_->addWidget(outputLanguage_);
    column_->addWidget(makeOwned<AIEnhanceSectionView>(settings, storageView, content));
    column_->addWidget(makeOwned<HotKeySectionView>(settings, content));
    microphone_ = makeOwned<MicrophoneSelectionSectionView>(settings, content);
    column_->addWidget(microphone_);
    column_->addWidget(makeOwned<SoundSectionView>(settings, content));
    column_->addWidget(makeOwned<GeneralSectionView>(settings, content));
    column_->addWidget(makeOwned<HistorySectionView>(settings, pasteLastRow, content));
    // Takes the spare height, so the sections stay at the top when the page is taller than they
    // are.
    column_->addStretch(1);
    scroll->setWidget(content);

    // Comes after the sections are built, because render() uses the three optional places. This
    // call also makes the first permissions section.
    setPermissions(permissions);
    start();
}

SettingsView::~SettingsView() {
    // Covers a page destroyed while still shown; after an ordinary hide the flag is already clear
    // and nothing is sent.
    cancelTask();
}

void SettingsView::setPermissions(SettingsPermissions permissions) {
    // Stored first, since refreshFromState() below presents the page with it. That refresh is
    // needed because new statuses do not change the store's state.
    permissionStatuses_ = permissions;
    if (permissions_ != nullptr) {
        permissionsHolder_->removeWidget(permissions_);
        permissions_->hide();
        // Deleted later, so code of the old section that is still running can finish.
        permissions_->deleteLater();
    }
    permissions_ = makeOwned<PermissionsSectionView>(store(), permissions, permissionsPlace_);
    permissionsHolder_->addWidget(permissions_);
    refreshFromState();
}

std::vector<QWidget*> SettingsView::places() const {
    std::vector<QWidget*> places;
    for (int i = 0; i < column_->count(); ++i) {
        // The stretch at the end is an item without a widget and is left out.
        if (QWidget* place = column_->itemAt(i)->widget()) {
            places.push_back(place);
        }
    }
    return places;
}

std::vector<QWidget*> SettingsView::shownPlaces() const {
    std::vector<QWidget*> shown;
    for (QWidget* place : places()) {
        // Tests each place's own flag, so the answer is the same while the whole page is off
        // screen.
        if (!place->isHidden()) {
            // The holder is an inner detail; callers get the permissions section itself.
            shown.push_back(place == permissionsPlace_ ? permissions_ : place);
        }
    }
    return shown;
}

void SettingsView::render(const SettingsPageModel& model) {
    // Hidden sections stay built and keep their place in the column.
    permissionsPlace_->setVisible(model.showsPermissions);
    outputLanguage_->setVisible(model.showsOutputLanguage);
    microphone_->setVisible(model.showsMicrophone);
}

// The task starts and ends on a later turn of the event loop: the page is shown and
// destroyed while the main window follows a store change, and an action sent then would
// reach the window again before it is done. Both go in order, so a page that is left and
// shown again ends its old task before starting the new one.
void SettingsView::startTask() {
    if (taskRunning_) {
        return;
    }
    taskRunning_ = true;
    // The timer holds a copy of the store and no reference to the page, so the action is sent even
    // if the page is gone by then.
    QTimer::singleShot(0, [store = store()] { store.send(SettingsFeature::Task{}); });
}

void SettingsView::cancelTask() {
    if (!taskRunning_) {
        return;
    }
    // Cleared at once and not when the action is sent: a hide and a show in the same turn queue
    // TaskCancelled and then Task.
    taskRunning_ = false;
    QTimer::singleShot(0, [store = store()] { store.send(SettingsFeature::TaskCancelled{}); });
}

void SettingsView::showEvent(QShowEvent* event) {
    SettingsSectionView::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimised window; they
    // leave the running task alone.
    if (!event->spontaneous()) {
        startTask();
    }
}

void SettingsView::hideEvent(QHideEvent* event) {
    SettingsSectionView::hideEvent(event);
    if (!event->spontaneous()) {
        cancelTask();
    }
}

}  // namespace dictova
