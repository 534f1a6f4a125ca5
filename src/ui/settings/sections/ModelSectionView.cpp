/*
 * Lets the user choose how speech is transcribed and shows the configuration belonging to that
 * choice; for the cloud this is a vendor, a model and an API key. Two present functions reduce the
 * feature state to plain models, and each view's render copies its model into widgets made
 * beforehand. Input goes back as actions, except for the cloud model, which is written into the
 * shared settings directly. ModelSectionView swaps the configuration view when the stored mode
 * calls for another one; the views for the other two modes come from factories passed in by the
 * host.
 */
#include "ui/settings/sections/ModelSectionView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "core/catalog/CloudTranscriptionModelRegistry.h"
#include "ui/common/ElidingMenuPicker.h"
#include "ui/common/FormSection.h"
#include "ui/common/HighlightOutline.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {

QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Draws "LIVE" in small green capitals after the name of a realtime model in the menu.
class LiveModelDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Compared with the displayed text, so it holds titles, not model ids;
    // CloudTranscriptionConfigView::render refills it.
    std::vector<QString> liveTitles;

    // The base class draws the whole row first, and the badge is added on top for titles found in
    // liveTitles. A title shared by two models would mark both rows.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QString title = index.data(Qt::DisplayRole).toString();
        if (std::find(liveTitles.begin(), liveTitles.end(), title) == liveTitles.end()) {
            return;
        }
        QFont badge = option.font;
        badge.setPixelSize(9);
        badge.setBold(true);
        const int nameWidth = QFontMetrics(option.font).horizontalAdvance(title);
        // The badge starts 12 pixels beyond the width of the name: in a row starting at 0, a name
        // 100 pixels wide puts it at 112.
        QRect area = option.rect.adjusted(nameWidth + 4 + 8, 0, 0, 0);
        // The view uses the same painter for other rows, so the badge's font and colour must not
        // stay set.
        painter->save();
        painter->setFont(badge);
        painter->setPen(ViewKitStyle::green());
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft, localized("LIVE"));
        painter->restore();
    }
};

// The model picker: a realtime model's name carries "LIVE" when chosen too; a name too long
// for the picker gives way before the badge does.
class CloudModelPicker : public ElidingMenuPicker {
  public:
    using ElidingMenuPicker::ElidingMenuPicker;
    // Titles again, matched against currentText(). Assigning it does not repaint the picker;
    // whoever changes it calls update().
    std::vector<QString> liveTitles;

  protected:
    // Reserves the badge's width plus the 8 pixel gap that paintEvent leaves before it. The two
    // numbers belong together: a smaller reserve would let a long name push the badge out of the
    // field.
    int trailingRoom() const override {
        return showsLive() ? QFontMetrics(badgeFont()).horizontalAdvance(localized("LIVE")) + 8 : 0;
    }

    void paintEvent(QPaintEvent* event) override {
        MenuPicker::paintEvent(event);
        if (!showsLive()) {
            return;
        }
        // Created only after the base class has finished painting, since a widget takes one active
        // painter at a time.
        QPainter painter(this);
        painter.setFont(badgeFont());
        painter.setPen(ViewKitStyle::green());
        // Measures shownText() rather than the full title, so that the badge follows the name as
        // it is drawn, shortened or not.
        const int nameWidth = fontMetrics().horizontalAdvance(shownText());
        painter.drawText(titleField().adjusted(nameWidth + 8, 0, 0, 0),
                         Qt::AlignVCenter | Qt::AlignLeft, localized("LIVE"));
    }

  private:
    bool showsLive() const {
        // An index of -1 means that nothing is chosen, and then there is no badge and no reserved
        // room.
        return currentIndex() >= 0 &&
               std::find(liveTitles.begin(), liveTitles.end(), currentText()) != liveTitles.end();
    }
    QFont badgeFont() const {
        // Starts from the picker's own font and fixes only size and weight. trailingRoom and
        // paintEvent both use it, so the width measured is the width drawn.
        QFont badge = font();
        badge.setPixelSize(9);
        badge.setBold(true);
        return badge;
    }
};

}  // namespace

CloudConfigModel presentCloudConfig(const SettingsFeature::State& state) {
    // One copy of the settings, so that vendor and model come from the same reading.
    const DictovaSettings settings = state.dictovaSettings.get();
    CloudConfigModel model;
    for (const CloudTranscriptionVendor vendor : CloudTranscriptionVendors::allCases()) {
        // Vendor and model names are shown as they are.
        model.vendors.push_back(
            {text(rawValue(vendor)), text(CloudTranscriptionVendors::displayName(vendor))});
    }
    model.vendor = QString::fromStdString(settings.cloudTranscriptionVendor);
    // A stored vendor that is not recognised yields no value: the model list stays empty and
    // vendorName unset, which hides the note about the key. The vendor picker still receives the
    // stored string.
    const auto vendor = CloudTranscriptionVendors::fromRawValue(settings.cloudTranscriptionVendor);
    if (vendor) {
        model.showsModelPicker = true;
        for (const auto& info : CloudTranscriptionModelRegistry::models(*vendor)) {
            model.models.push_back(
                {QString::fromStdString(info.id), QString::fromStdString(info.displayName)});
            if (info.isStreaming) {
                // Realtime models are recorded by id here; render translates the ids into titles
                // for the badge.
                model.liveModels.push_back(QString::fromStdString(info.id));
            }
        }
        model.model = QString::fromStdString(settings.cloudTranscriptionModel);
        model.vendorName = text(CloudTranscriptionVendors::displayName(*vendor));
    }
    if (state.cloudApiKeyMask) {
        model.mask = QString::fromStdString(*state.cloudApiKeyMask);
    }
    // Any character counts, a lone space included, which matches the test in saveKey.
    model.canSave = !state.cloudApiKeyInput.empty();
    model.shouldFlash = state.shouldFlashCloudSection;
    return model;
}

// Selection and configuration are derived separately from the stored mode. With "system" stored
// but not offered, no segment is selected, yet the system configuration is shown. A mode that is
// neither "cloud" nor "system" falls back to the speech models.
ModelSectionModel presentModelSection(const SettingsFeature::State& state, bool systemModeOffered) {
    const std::string mode = state.dictovaSettings.get().transcriptionMode;
    ModelSectionModel model;
    // The titles are English keys; ModelSectionView::render translates them.
    model.segments = {{"local", "Local"}, {"cloud", "Cloud"}};
    if (systemModeOffered) {
        model.segments.push_back({"system", "System"});
    }
    const QString stored = QString::fromStdString(mode);
    if (std::any_of(model.segments.begin(), model.segments.end(),
                    [&](const auto& segment) { return segment.value == stored; })) {
        model.selection = stored;
    }
    // The stored mode picks the configuration, whether or not its segment is on offer.
    model.configuration = mode == "cloud"    ? ModelSectionModel::Configuration::cloud
                          : mode == "system" ? ModelSectionModel::Configuration::system
                                             : ModelSectionModel::Configuration::speechModels;
    model.shouldFlashModels = state.shouldFlashModelSection;
    model.showsPrivacyNotice = state.showCloudPrivacyNotice;
    model.showsKeychainExplanation = state.showKeychainExplanation;
    return model;
}

// Builds the widgets once and leaves their texts to render, so that a later render can change the
// language without rebuilding. The mask row and the entry row share one box, and render shows one
// of them at a time.
CloudTranscriptionConfigView::CloudTranscriptionConfigView(Store<SettingsFeature> store,
                                                           QWidget* parent)
    : SettingsSectionView(std::move(store), presentCloudConfig, parent) {
    setMaximumWidth(500);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = makeOwned<QVBoxLayout>(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);

    auto* vendorRow = makeOwned<QHBoxLayout>();
    vendorTitle_ = makeOwned<QLabel>(this);
    vendorRow->addWidget(vendorTitle_);
    vendor_ = makeOwned<ElidingMenuPicker>(this);
    vendor_->onChoose = [this](const QString& value) {
        send(SettingsFeature::SetCloudVendor{value.toStdString()});
    };
    vendorRow->addWidget(vendor_, 1);
    layout->addLayout(vendorRow);

    modelRow_ = makeOwned<QWidget>(this);
    auto* modelLine = makeOwned<QHBoxLayout>(modelRow_);
    modelLine->setContentsMargins(0, 0, 0, 0);
    modelTitle_ = makeOwned<QLabel>(modelRow_);
    modelLine->addWidget(modelTitle_);
    model_ = makeOwned<CloudModelPicker>(modelRow_);
    // render casts the delegate back to LiveModelDelegate without a check, so a different delegate
    // type here needs a change there as well.
    model_->setItemDelegate(makeOwned<LiveModelDelegate>(model_));
    // The model is written straight into the shared settings; no action goes out.
    model_->onChoose = [this](const QString& value) {
        // The change is made under the settings' lock, on the shared value itself and not on a
        // copy.
        this->store().state().dictovaSettings.withLock([&](DictovaSettings& settings) {
            settings.cloudTranscriptionModel = value.toStdString();
        });
    };
    modelLine->addWidget(model_, 1);
    layout->addWidget(modelRow_);

    auto* divider = makeOwned<QFrame>(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    keyBox_ = makeOwned<QWidget>(this);
    auto* box = makeOwned<QVBoxLayout>(keyBox_);
    box->setContentsMargins(8, 8, 8, 8);
    box->setSpacing(6);
    keyTitle_ = makeOwned<QLabel>(keyBox_);
    keyTitle_->setFont(ViewKitStyle::headlineFont());
    ViewKitStyle::setTextColour(keyTitle_, ViewKitStyle::secondaryText());
    box->addWidget(keyTitle_);

    maskRow_ = makeOwned<QWidget>(keyBox_);
    auto* maskLine = makeOwned<QHBoxLayout>(maskRow_);
    maskLine->setContentsMargins(0, 0, 0, 0);
    auto* check = makeOwned<QLabel>(maskRow_);
    check->setPixmap(
        SymbolIcons::icon("checkmark.circle.fill"_symbol, ViewKitStyle::green()).pixmap(16, 16));
    maskLine->addWidget(check);
    mask_ = makeOwned<QLabel>(maskRow_);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed-width system font has its own default size; this takes over the label's size so
    // that the mask matches the text around it.
    mono.setPointSizeF(mask_->font().pointSizeF());
    mask_->setFont(mono);
    ViewKitStyle::setTextColour(mask_, ViewKitStyle::secondaryText());
    maskLine->addWidget(mask_);
    maskLine->addStretch(1);
    delete_ = makeOwned<QToolButton>(maskRow_);
    delete_->setAutoRaise(true);
    delete_->setIcon(SymbolIcons::icon("trash"_symbol, ViewKitStyle::red()));
    connect(delete_, &QToolButton::clicked, this,
            [this] { send(SettingsFeature::DeleteCloudApiKey{}); });
    maskLine->addWidget(delete_);
    box->addWidget(maskRow_);

    entryRow_ = makeOwned<QWidget>(keyBox_);
    auto* entryLine = makeOwned<QHBoxLayout>(entryRow_);
    entryLine->setContentsMargins(0, 0, 0, 0);
    entryLine->setSpacing(8);
    field_ = makeOwned<QLineEdit>(entryRow_);
    field_->setEchoMode(QLineEdit::Password);
    // textEdited fires for typing but not for setText, so when render writes to the field no
    // action is sent back.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        send(SettingsFeature::BindingAction{
            SettingsFeature::Binding::cloudApiKeyInput(typed.toStdString())});
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { saveKey(); });
    entryLine->addWidget(field_, 1);
    save_ = makeOwned<QPushButton>(entryRow_);
    // In a dialog, an auto-default button is also pressed by Return. The field's returnPressed
    // already saves, so the key would go out twice.
    save_->setAutoDefault(false);
    connect(save_, &QPushButton::clicked, this, [this] { saveKey(); });
    entryLine->addWidget(save_);
    box->addWidget(entryRow_);

    note_ = makeOwned<QLabel>(keyBox_);
    ViewKitStyle::makeCaption(note_);
    ViewKitStyle::setTextColour(note_, ViewKitStyle::tertiaryText());
    box->addWidget(note_);
    layout->addWidget(keyBox_);
    // Created with the key box as its parent, so the highlight concerns the key entry and not the
    // pickers above it.
    outline_ = makeOwned<HighlightOutline>(keyBox_);
    // Has to follow all the widgets above, as render touches nearly every one of them unchecked.
    start();
}

// Shared by the Save button and the Return key. It reads the state, which the field keeps up to
// date on each edit. The test for empty input matters for Return, which works even while the
// button is disabled.
void CloudTranscriptionConfigView::saveKey() {
    // The key goes out as typed, spaces included; an empty field saves nothing.
    const std::string input = store().state().cloudApiKeyInput;
    if (!input.empty()) {
        send(SettingsFeature::SaveCloudApiKey{input});
    }
}

bool CloudTranscriptionConfigView::isMaskRowShown() const {
    // isHidden reports the row's own setting, whereas isVisible would also be false while a parent
    // is not on screen.
    return !maskRow_->isHidden();
}

void CloudTranscriptionConfigView::showEvent(QShowEvent* event) {
    SettingsSectionView::showEvent(event);
    // Asks for the mask at every show event, so that a key changed while the view was hidden is
    // reflected.
    send(SettingsFeature::LoadCloudApiKeyMask{});
}

void CloudTranscriptionConfigView::render(const CloudConfigModel& model) {
    vendorTitle_->setText(localized("Provider"));
    // The options go in before the selection, which refers to one of them by value.
    vendor_->setOptions(model.vendors);
    vendor_->setSelection(model.vendor);
    modelRow_->setVisible(model.showsModelPicker);
    modelTitle_->setText(localized("Model"));
    // Turns the model's ids into titles, because the delegate and the picker both recognise
    // realtime models by their displayed text.
    std::vector<QString> liveTitles;
    for (const auto& option : model.models) {
        if (std::find(model.liveModels.begin(), model.liveModels.end(), option.value) !=
            model.liveModels.end()) {
            liveTitles.push_back(option.title);
        }
    }
    // Both casts rely on the types created in the constructor. The menu and the closed picker keep
    // separate copies of the list, so both are assigned.
    static_cast<LiveModelDelegate*>(model_->itemDelegate())->liveTitles = liveTitles;
    static_cast<CloudModelPicker*>(model_)->liveTitles = liveTitles;
    model_->update();
    model_->setOptions(model.models);
    model_->setSelection(model.model);
    // Runs after setOptions, when the items are in place. An empty QVariant removes a tooltip from
    // a row that is not a realtime model.
    for (int i = 0; i < model_->count(); ++i) {
        const bool live = std::find(liveTitles.begin(), liveTitles.end(), model_->itemText(i)) !=
                          liveTitles.end();
        model_->setItemData(i, live ? localized("LIVE") : QVariant(), Qt::ToolTipRole);
    }

    keyTitle_->setText(localized("API Key"));
    maskRow_->setVisible(model.mask.has_value());
    mask_->setText(model.mask.value_or(QString()));
    // The opposite of the mask row: a stored key has to be deleted before a new one can be
    // entered.
    entryRow_->setVisible(!model.mask.has_value());
    field_->setPlaceholderText(localized("Enter API key"));
    // The field follows the typed text; it is set only when the feature emptied it.
    const QString input = QString::fromStdString(store().state().cloudApiKeyInput);
    // setText moves the cursor to the end, so writing the same text back after each keystroke
    // would disturb editing in the middle of a key.
    if (field_->text() != input) {
        field_->setText(input);
    }
    save_->setText(localized("Save"));
    save_->setEnabled(model.canSave);
    note_->setVisible(model.vendorName.has_value());
    if (model.vendorName) {
        note_->setText(
            localized("Your %1 API key is stored securely in Keychain.").arg(*model.vendorName));
    }
    outline_->setHighlighted(model.shouldFlash);
}

ModelSectionView::ModelSectionView(Store<SettingsFeature> store, bool systemModeOffered,
                                   ModelSectionHosts hosts, QWidget* parent)
    : SettingsSectionView(
          std::move(store),
          [systemModeOffered](const SettingsFeature::State& state) {
              // The flag is captured by value, since the function is called again long after the
              // constructor's parameters are gone.
              return presentModelSection(state, systemModeOffered);
          },
          parent),
      hosts_(std::move(hosts)) {
    section_ = addFormSection();

    auto* content = makeOwned<QWidget>();
    auto* contentLayout = makeOwned<QVBoxLayout>(content);
    contentLayout->setContentsMargins(0, 6, 0, 6);
    contentLayout->setSpacing(0);
    mode_ = makeOwned<SegmentedPicker>(content);
    // The picker asks; the feature stores the mode.
    mode_->onChoose = [this](const QString& value) {
        send(SettingsFeature::SetTranscriptionMode{value.toStdString()});
    };
    contentLayout->addWidget(mode_);
    contentLayout->addSpacing(4);
    // A layout of its own for the configuration view, so that showConfiguration can exchange it
    // without touching the mode picker above.
    configurationHolder_ = makeOwned<QVBoxLayout>();
    configurationHolder_->setContentsMargins(0, 0, 0, 0);
    contentLayout->addLayout(configurationHolder_);
    section_->addRow(content);

    // The alert changes no state itself: dismissing it sends an action, and render passes the
    // resulting flag back in.
    privacy_ =
        makeOwned<FlagAlert>(this, [this] { send(SettingsFeature::DismissCloudPrivacyNotice{}); });
    keychain_ =
        makeOwned<FlagAlert>(this, [this] { send(SettingsFeature::DismissKeychainExplanation{}); });
    // The AI enhance section presents the same flag; the page shows one dialog.
    keychain_->shareName("keychainExplanation");
    // The first render may already build a configuration view, which needs hosts_ and
    // configurationHolder_ to be set.
    start();
}

// Replaces the view below the mode picker. The old view is taken down first, then the new one is
// created or requested from its host, wrapped if it is the cloud view, and put into the holder. A
// configuration without a host factory gets an empty widget, so configuration_ is not null
// afterwards.
void ModelSectionView::showConfiguration(ModelSectionModel::Configuration configuration) {
    if (configuration_ != nullptr) {
        configurationHolder_->removeWidget(configuration_);
        configuration_->hide();
        // The switch may have been triggered from within the old view, so its deletion waits for
        // the event loop; hiding it removes it from the screen at once.
        configuration_->deleteLater();
        configuration_ = nullptr;
    }
    // Both belong to the view just discarded. Left in place, cloud_ would dangle and the callback
    // could reach a deleted widget.
    cloud_ = nullptr;
    setShouldFlash_ = {};
    // Remembered so that render can tell whether the view on display still fits the model.
    shownConfiguration_ = configuration;
    HostedView hosted;
    switch (configuration) {
        case ModelSectionModel::Configuration::cloud:
            cloud_ = makeOwned<CloudTranscriptionConfigView>(store());
            hosted.widget = cloud_;
            break;
        case ModelSectionModel::Configuration::system:
            // An empty factory is not called; hosted.widget then stays null and the placeholder
            // below takes over.
            if (hosts_.languagePacks) {
                hosted = hosts_.languagePacks(store().scope(
                    scope<SettingsFeature, SystemASRFeature, SettingsFeature::SystemASR>(
                        &SettingsFeature::State::systemASR)));
            }
            break;
        case ModelSectionModel::Configuration::speechModels:
            if (hosts_.speechModels) {
                hosted = hosts_.speechModels(store().scope(
                    scope<SettingsFeature, ModelDownloadFeature, SettingsFeature::ModelDownload>(
                        &SettingsFeature::State::modelDownload)));
            }
            break;
    }
    if (hosted.widget == nullptr) {
        // The place of a view this build does not provide.
        hosted.widget = makeOwned<QWidget>();
    }
    configuration_ = hosted.widget;
    // Empty for the cloud view, which takes its highlight from its own model instead.
    setShouldFlash_ = std::move(hosted.setShouldFlash);
    configuration_->setParent(this);
    if (cloud_ != nullptr) {
        // At most 500 points wide, centred in the width offered.
        auto* centred = makeOwned<QWidget>(this);
        auto* row = makeOwned<QHBoxLayout>(centred);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        // The cloud view takes nearly all the width until its maximum of 500, and the two
        // stretches share the rest: of 800 points offered, about 150 remain on either side.
        row->addWidget(cloud_, 1000);
        row->addStretch(1);
        // From here on the wrapper is the view to be swapped out; deleting it deletes the cloud
        // view with it, as its child.
        configuration_ = centred;
    }
    configurationHolder_->addWidget(configuration_);
    // setParent hides a widget, so it has to be shown explicitly.
    configuration_->show();
}

void ModelSectionView::render(const ModelSectionModel& model) {
    section_->setTitle(localized("Transcription Model"));
    mode_->setTitle(localized("Mode"));
    // A copy, so that the model keeps its English keys and can be translated anew at the next
    // render.
    std::vector<SegmentedPicker::Segment> segments = model.segments;
    for (auto& segment : segments) {
        segment.title = localized(segment.title);
    }
    mode_->setSegments(segments);
    mode_->setSelection(model.selection);
    // Rebuilding only on a change keeps the current view, with its focus and scroll position,
    // through all other renders.
    if (shownConfiguration_ != model.configuration) {
        showConfiguration(model.configuration);
    }
    // Comes after the possible swap, so that the flag reaches the new view. The callback is empty
    // when the view provides none.
    if (setShouldFlash_) {
        setShouldFlash_(model.shouldFlashModels);
    }
    // Called at every render with the current flag, false included, so the alert can follow the
    // state in both directions.
    privacy_->render(model.showsPrivacyNotice,
                     {localized("Cloud Transcription"),
                      localized("Cloud transcription sends your audio to the selected vendor's "
                                "servers for processing. Your API key is used directly — Dictova "
                                "does not store or relay your audio. For fully private "
                                "transcription, use Local mode."),
                      localized("I Understand")});
    keychain_->render(model.showsKeychainExplanation,
                      {localized("Keychain Access"),
                       localized("Dictova securely stores your API key in macOS Keychain. You may "
                                 "see a system password prompt — this is normal and keeps your "
                                 "credentials safe."),
                       localized("Continue")});
}

}  // namespace dictova
