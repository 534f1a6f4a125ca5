/*
 * Turns the settings state into a view model and keeps the form in step with it.
 * presentAIEnhanceSection derives the values to show, the constructor builds the rows once, and
 * render copies a model into those widgets and hides the rows that do not apply. Input travels the
 * other way as actions sent to the store, except that the model choice is written straight into
 * the shared settings under their lock. render also compares the provider with the one it last
 * saw, and on a change providerChanged selects a default model and reloads the key mask.
 */
#include "ui/settings/preferences/AIEnhanceSectionView.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

#include "core/catalog/AIEnhanceModelRegistry.h"
#include "core/catalog/AIProvider.h"
#include "ui/common/ElidingMenuPicker.h"
#include "ui/common/FlagAlert.h"
#include "ui/common/FormSection.h"
#include "ui/common/LabelRow.h"
#include "ui/common/Localization.h"
#include "ui/common/MenuPicker.h"
#include "ui/common/Owned.h"
#include "ui/common/StackingRow.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/preferences/FormRows.h"

namespace dictova {

namespace {

using Feature = SettingsFeature;
using Model = AIEnhanceSectionViewModel;

// True implies that the optional holds a value, so callers may dereference it after this check
// without testing it again.
bool isCloudProvider(std::optional<AIProvider> provider) {
    if (!provider) {
        return false;
    }
    const auto cloud = AIProviders::cloudProviders();
    return std::find(cloud.begin(), cloud.end(), *provider) != cloud.end();
}

// The length is passed along because a string_view need not end in a zero byte.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

}  // namespace

// A string that names no known provider matches neither test and gets the cloud icon, although
// presentAIEnhanceSection leaves its rows at none.
Symbol aiEnhanceProviderIcon(std::string_view provider) {
    const auto known = AIProviders::fromRawValue(provider);
    if (known == AIProvider::local) {
        return "desktopcomputer"_symbol;
    }
    if (known == AIProvider::appleIntelligence) {
        return "apple.intelligence"_symbol;
    }
    return "cloud"_symbol;
}

// Returns string literals, so the view model can keep the bare pointer for as long as it likes.
// The text is still the English key; render translates it.
const char* aiEnhanceProviderDescription(std::string_view provider) {
    const auto known = AIProviders::fromRawValue(provider);
    if (known == AIProvider::appleIntelligence) {
        return "Enhances transcription using Apple Intelligence on your device. No data leaves "
               "your Mac.";
    }
    if (known == AIProvider::local) {
        return "Enhances transcription accuracy using a local LLM. No data leaves your device.";
    }
    return "Enhances transcription accuracy by fixing ASR errors using cloud AI.";
}

// Works from one copy of the settings, so the fields of a model agree with each other even if the
// shared record changes meanwhile. It changes nothing in the state.
AIEnhanceSectionViewModel presentAIEnhanceSection(const SettingsFeature::State& state) {
    const DictovaSettings settings = state.dictovaSettings.get();
    Model model;
    model.enabled = settings.aiEnhanceEnabled;
    model.provider = settings.aiEnhanceProvider;
    model.providerIcon = aiEnhanceProviderIcon(settings.aiEnhanceProvider);
    for (const AIProvider provider : AIProviders::allCases()) {
        // The system's own language model does not exist on Linux.
        if (provider == AIProvider::appleIntelligence) {
            continue;
        }
        const auto name = AIProviders::displayName(provider);
        // The value is the raw string that gets stored when the entry is chosen. Just the local
        // provider's title is translated here; the other names are shown as they are.
        model.providers.push_back({text(rawValue(provider)), provider == AIProvider::local
                                                                 ? localized(text(name))
                                                                 : text(name)});
    }
    const auto provider = AIProviders::fromRawValue(settings.aiEnhanceProvider);
    // rows keeps its default of none for the system model and for unknown names, and the model
    // list, mask and key input then stay empty too.
    if (provider == AIProvider::local) {
        model.rows = Model::Rows::local;
    } else if (isCloudProvider(provider)) {
        model.rows = Model::Rows::cloud;
        bool storedIsListed = false;
        // A stored id can belong to another provider, for example after the provider was switched
        // while the section was off. It is then not found in this list, and the provider's default
        // is shown instead.
        for (const auto& entry : AIEnhanceModelRegistry::models(*provider)) {
            model.models.push_back({text(entry.id), text(entry.displayName)});
            storedIsListed = storedIsListed || entry.id == settings.aiEnhanceModel;
        }
        // The picker always shows a listed model; the stored value changes only when the user
        // picks one.
        model.modelSelection =
            text(storedIsListed ? settings.aiEnhanceModel
                                : AIEnhanceModelRegistry::defaultModelId(*provider));
        if (state.aiEnhanceApiKeyMask) {
            model.apiKeyMask = text(*state.aiEnhanceApiKeyMask);
        }
        model.apiKeyInput = text(state.aiEnhanceApiKeyInput);
        // This covers just the typed text; render also requires that no mask is present before it
        // shows the button.
        model.showsSave = !state.aiEnhanceApiKeyInput.empty();
    }
    if (model.enabled) {
        model.footer = aiEnhanceProviderDescription(settings.aiEnhanceProvider);
    }
    model.showKeychainExplanation = state.showKeychainExplanation;
    return model;
}

// start() has to stay the last call: render uses the widget pointers assigned here, and they have
// no default initializer.
AIEnhanceSectionView::AIEnhanceSectionView(
    Store<SettingsFeature> store, LocalLLMModelSectionView::StorageViewFactory makeStorageView,
    QWidget* parent)
    : SettingsSectionView(std::move(store), presentAIEnhanceSection, parent) {
    section_ = addFormSection();

    enable_ = makeOwned<QCheckBox>();
    section_->addRow(makeOwned<LabelRow>("sparkles"_symbol, enable_));

    providerPicker_ = makeOwned<ElidingMenuPicker>();
    // titleAndControls also sets providerTitle_, which is assigned nowhere else and which render
    // writes to. modelTitle_ is set the same way below.
    providerRow_ =
        makeOwned<LabelRow>("cloud"_symbol, titleAndControls(providerTitle_, {providerPicker_}));
    section_->addRow(providerRow_);

    // The nested section sits in a plain widget that is itself the form row. setFormRowVisible
    // looks a row up in its parent's layout, so it must be given the widget that was passed to
    // addRow, not local_.
    localRow_ = makeOwned<QWidget>();
    auto* localLayout = makeOwned<QVBoxLayout>(localRow_);
    localLayout->setContentsMargins(0, 6, 0, 6);
    local_ =
        makeOwned<LocalLLMModelSectionView>(this->store(), std::move(makeStorageView), localRow_);
    localLayout->addWidget(local_);
    section_->addRow(localRow_);

    modelPicker_ = makeOwned<ElidingMenuPicker>();
    modelRow_ = makeOwned<LabelRow>("cpu"_symbol, titleAndControls(modelTitle_, {modelPicker_}));
    section_->addRow(modelRow_);

    mask_ = makeOwned<QLabel>();
    QFont monospaced = mask_->font();
    monospaced.setStyleHint(QFont::Monospace);
    monospaced.setFamilies({QStringLiteral("monospace")});
    mask_->setFont(monospaced);
    ViewKitStyle::setTextColour(mask_, ViewKitStyle::secondaryText());
    deleteKey_ = makeOwned<QToolButton>();
    deleteKey_->setAutoRaise(true);
    deleteKey_->setIcon(SymbolIcons::icon("trash"_symbol, ViewKitStyle::red()));
    keyField_ = makeOwned<QLineEdit>();
    keyField_->setEchoMode(QLineEdit::Password);
    keyField_->setMaximumWidth(260);
    keyField_->setMinimumWidth(180);
    save_ = makeOwned<QPushButton>();
    // The key's controls at the trailing edge beside the title, or below it when the row is
    // too narrow for both.
    auto* keyControls = makeOwned<QWidget>();
    auto* keyLine = makeOwned<QHBoxLayout>(keyControls);
    keyLine->setContentsMargins(0, 0, 0, 0);
    keyLine->addStretch(1);
    // Two pairs share this line: the mask with its delete button, and the field with its save
    // button. render shows one pair or the other, never both.
    for (QWidget* control : std::initializer_list<QWidget*>{mask_, deleteKey_, keyField_, save_}) {
        control->setParent(keyControls);
        keyLine->addWidget(control);
    }
    auto* keyRow = makeOwned<StackingRow>();
    keyTitle_ = makeOwned<QLabel>();
    keyRow->addPart(keyTitle_);
    keyRow->addPart(keyControls, 1);
    apiKeyRow_ = makeOwned<LabelRow>("key"_symbol, keyRow);
    section_->addRow(apiKeyRow_);

    keychainAlert_ =
        makeOwned<FlagAlert>(this, [this] { send(Feature::DismissKeychainExplanation{}); });
    // The model section presents the same flag; the page shows one dialog.
    keychainAlert_->shareName("keychainExplanation");

    // clicked reports the user's action and is not emitted by setChecked, so render can update the
    // box without sending the setting back.
    connect(enable_, &QCheckBox::clicked, this, [this](bool on) {
        send(bindSetting("aiEnhanceEnabled", &DictovaSettings::aiEnhanceEnabled, on));
    });
    // Stores just the provider. The matching model is not chosen here but in providerChanged, once
    // render sees the new value.
    providerPicker_->onChoose = [this](const QString& value) {
        send(bindSetting("aiEnhanceProvider", &DictovaSettings::aiEnhanceProvider,
                         value.toStdString()));
    };
    modelPicker_->onChoose = [this](const QString& value) {
        // Written directly under the settings lock: no action, no notice to the application.
        this->store().state().dictovaSettings.withLock(
            [&](DictovaSettings& settings) { settings.aiEnhanceModel = value.toStdString(); });
    };
    connect(deleteKey_, &QToolButton::clicked, this,
            [this] { send(Feature::DeleteAIEnhanceApiKey{}); });
    // textEdited is emitted for typing but not for setText, so the text that render writes into
    // the field does not come back as an action.
    connect(keyField_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        send(Feature::BindingAction{Feature::Binding::aiEnhanceApiKeyInput(typed.toStdString())});
    });
    connect(keyField_, &QLineEdit::returnPressed, this, [this] { saveKey(); });
    connect(save_, &QPushButton::clicked, this, [this] { saveKey(); });

    start();
}

AIEnhanceSectionView::~AIEnhanceSectionView() = default;

// Serves both the Return key and the button. It reads the key from the state, which the textEdited
// handler keeps equal to the field, and takes a copy that stays the same whatever sending does to
// the state.
void AIEnhanceSectionView::saveKey() {
    // Sent as typed, blanks included; an empty field sends nothing.
    const std::string key = this->store().state().aiEnhanceApiKeyInput;
    if (!key.empty()) {
        send(Feature::SaveAIEnhanceApiKey{key});
    }
}

void AIEnhanceSectionView::showEvent(QShowEvent* event) {
    SettingsSectionView::showEvent(event);
    // Spontaneous show events come from the window system, such as when a minimized window is
    // restored. Skipping them limits the load to the times the application itself shows the
    // section.
    if (!event->spontaneous()) {
        send(Feature::LoadAIEnhanceApiKeyMask{});
    }
}

// Called from render when the provider differs from the last one seen, whichever way the setting
// was changed.
void AIEnhanceSectionView::providerChanged(const std::string& provider) {
    const auto known = AIProviders::fromRawValue(provider);
    if (!isCloudProvider(known)) {
        return;  // local, the system model or an unknown name: the stored model stays
    }
    // Stored before the action below is sent, so a render caused by that action already finds a
    // model belonging to the new provider.
    this->store().state().dictovaSettings.withLock([&](DictovaSettings& settings) {
        settings.aiEnhanceModel = AIEnhanceModelRegistry::defaultModelId(*known);
    });
    send(Feature::LoadAIEnhanceApiKeyMask{});
}

// Sets the translated labels on each call instead of in the constructor, so a change of language
// reaches them with the next render.
void AIEnhanceSectionView::render(const AIEnhanceSectionViewModel& model) {
    section_->setTitle(localized("AI Enhance"));
    enable_->setText(localized("AI Enhance"));
    enable_->setChecked(model.enabled);
    providerTitle_->setText(localized("Provider"));
    modelTitle_->setText(localized("Model"));
    keyTitle_->setText(localized("API Key"));
    keyField_->setPlaceholderText(localized("Enter API Key"));
    save_->setText(localized("Save"));

    providerRow_->setSymbol(model.providerIcon);
    std::vector<MenuPicker::Option> providers;
    for (const auto& choice : model.providers) {
        providers.push_back({choice.value, choice.title});
    }
    providerPicker_->setOptions(providers);
    providerPicker_->setSelection(QString::fromStdString(model.provider));

    std::vector<MenuPicker::Option> models;
    for (const auto& choice : model.models) {
        models.push_back({choice.value, choice.title});
    }
    modelPicker_->setOptions(models);
    modelPicker_->setSelection(model.modelSelection);

    // A present mask means that a key is stored: the mask and delete button then replace the
    // field, and the key must be deleted before another can be typed.
    const bool hasMask = model.apiKeyMask.has_value();
    mask_->setText(model.apiKeyMask.value_or(QString()));
    mask_->setVisible(hasMask);
    deleteKey_->setVisible(hasMask);
    keyField_->setVisible(!hasMask);
    // setText moves the cursor to the end and clears the undo history, so it is skipped when the
    // text already matches, as it does after ordinary typing.
    if (keyField_->text() != model.apiKeyInput) {
        keyField_->setText(model.apiKeyInput);
    }
    save_->setVisible(!hasMask && model.showsSave);

    // With the switch off, these four rows are hidden. With it on and rows at none, the provider
    // row is the one of them that remains.
    setFormRowVisible(providerRow_, model.enabled);
    setFormRowVisible(localRow_, model.enabled && model.rows == Model::Rows::local);
    setFormRowVisible(modelRow_, model.enabled && model.rows == Model::Rows::cloud);
    setFormRowVisible(apiKeyRow_, model.enabled && model.rows == Model::Rows::cloud);
    // The footer is null while the switch is off, and it must not reach localized in that case.
    section_->setFooter(model.footer != nullptr ? localized(model.footer) : QString());

    keychainAlert_->render(
        model.showKeychainExplanation,
        {localized("Keychain Access"),
         localized("Dictova securely stores your API key in macOS Keychain. You may see a system "
                   "password prompt — this is normal and keeps your credentials safe."),
         localized("Continue")});

    // The provider row watches the stored provider while it is shown; its first appearance is
    // not a change.
    if (model.enabled) {
        const bool changed = watchedProvider_ && *watchedProvider_ != model.provider;
        // Updated before providerChanged runs, because that call sends an action. Should this lead
        // to another render, the names already match and the model is not reset a second time.
        watchedProvider_ = model.provider;
        if (changed) {
            // A copy, so that the argument does not depend on the caller's model while the action
            // is being handled.
            const std::string provider = model.provider;
            providerChanged(provider);
        }
    } else {
        // A provider changed while the switch is off therefore goes unnoticed when it is turned on
        // again: the stored model stays, and the presenter shows the default if that model is not
        // listed.
        watchedProvider_.reset();
    }
}

// Rendering the old model again would not be enough, since the local provider's title was
// translated when that model was made.
void AIEnhanceSectionView::changeEvent(QEvent* event) {
    SettingsSectionView::changeEvent(event);
    // The presenter composes the provider names in the interface language: present them again.
    if (event->type() == QEvent::LanguageChange) {
        refreshFromState();
    }
}

}  // namespace dictova
