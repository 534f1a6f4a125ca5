/*
 * Builds the form section that switches transcription history on or off and caps its length. State
 * flows one way: presentHistorySection reduces the settings to a small view model, render puts
 * that model into the widgets, and the widgets' handlers send actions to the store instead of
 * changing settings themselves. render uses the widget pointers without checking them, so the
 * constructor has to create them before it calls start(). The picker writes "no limit" as 0 while
 * the setting is an empty optional, so the conversions in the two directions must stay matched.
 */
#include "ui/settings/preferences/HistorySectionView.h"

#include <iterator>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/ElidingMenuPicker.h"
#include "ui/common/FormSection.h"
#include "ui/common/LabelRow.h"
#include "ui/common/Localization.h"
#include "ui/common/MenuPicker.h"
#include "ui/common/Owned.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/preferences/FormRows.h"

namespace dictova {

namespace {
using Feature = SettingsFeature;
}  // namespace

// Reverses the value_or(0) in presentHistorySection: 200 stays 200, and 0 becomes an empty
// optional.
std::optional<std::int64_t> historyLimitForChoice(std::int64_t choice) {
    if (choice == 0) {
        return std::nullopt;
    }
    return choice;
}

HistorySectionViewModel presentHistorySection(const SettingsFeature::State& state) {
    const DictovaSettings settings = state.dictovaSettings.get();
    HistorySectionViewModel model;
    model.saveTranscriptionHistory = settings.saveTranscriptionHistory;
    // An empty limit becomes "0", the same string render builds for the first entry of
    // historyLimitChoices, so the two match as text.
    model.limitSelection = QString::number(settings.maxHistoryEntries.value_or(0));
    // A stored 0 (an edited file) selects "Unlimited" yet still is a limit the pipeline sees.
    model.showsLimitCaption = settings.maxHistoryEntries.has_value();
    model.showsFooter = !settings.saveTranscriptionHistory;
    return model;
}

HistorySectionView::HistorySectionView(Store<SettingsFeature> store,
                                       const PasteLastRowFactory& makePasteLastRow, QWidget* parent)
    : SettingsSectionView(std::move(store), presentHistorySection, parent) {
    section_ = addFormSection();

    auto* saveBox = makeOwned<QWidget>();
    auto* saveLayout = makeOwned<QVBoxLayout>(saveBox);
    saveLayout->setContentsMargins(0, 0, 0, 0);
    saveLayout->setSpacing(2);
    saveToggle_ = makeOwned<QCheckBox>(saveBox);
    saveCaption_ = makeOwned<QLabel>(saveBox);
    ViewKitStyle::makeCaption(saveCaption_);
    saveLayout->addWidget(saveToggle_);
    saveLayout->addWidget(saveCaption_);
    section_->addRow(makeOwned<LabelRow>("clock.arrow.circlepath"_symbol, saveBox));

    // Groups what matters only while history is kept, so that render can show or hide it with one
    // call.
    savedItems_ = makeOwned<QWidget>();
    auto* savedLayout = makeOwned<QVBoxLayout>(savedItems_);
    savedLayout->setContentsMargins(0, 0, 0, 0);
    savedLayout->setSpacing(0);
    auto* limitRow = makeOwned<QWidget>(savedItems_);
    auto* limitLayout = makeOwned<QHBoxLayout>(limitRow);
    limitLayout->setContentsMargins(0, 0, 0, 0);
    limitTitle_ = makeOwned<QLabel>(limitRow);
    limitPicker_ = makeOwned<ElidingMenuPicker>(limitRow);
    // 120 points, or what the language's "Unlimited" needs.
    limitPicker_->setMinimumWidth(120);
    limitLayout->addWidget(limitTitle_);
    limitLayout->addStretch(1);
    limitLayout->addWidget(limitPicker_);
    savedLayout->addWidget(makeOwned<LabelRow>("number.square"_symbol, limitRow, savedItems_));
    limitCaption_ = makeOwned<QLabel>(savedItems_);
    ViewKitStyle::makeCaption(limitCaption_);
    limitCaption_->setContentsMargins(28, 0, 0, 4);
    savedLayout->addWidget(limitCaption_);
    // Calling an empty std::function throws, so the factory is tested first. It may also return
    // null, and then the section simply has no such row.
    if (makePasteLastRow) {
        if (auto row = makePasteLastRow(this->store())) {
            // The row gets its Qt parent before release() ends the unique_ptr's ownership; from
            // then on savedItems_ deletes it.
            row->setParent(savedItems_);
            savedLayout->addWidget(row.release());
        }
    }
    section_->addRow(savedItems_);

    // Hand-made binding: the toggle sends the feature's action, which also drops the history.
    connect(saveToggle_, &QCheckBox::clicked, this,
            [this](bool on) { send(Feature::ToggleSaveTranscriptionHistory{on}); });
    limitPicker_->onChoose = [this](const QString& value) {
        // toLongLong gives 0 for text that is not a number, so such a value would mean no limit.
        // Choosing "500" sends 500, and choosing "0" sends an empty optional.
        send(bindSetting("maxHistoryEntries", &DictovaSettings::maxHistoryEntries,
                         historyLimitForChoice(value.toLongLong())));
    };

    start();
}

void HistorySectionView::render(const HistorySectionViewModel& model) {
    section_->setTitle(localized("History"));
    saveToggle_->setText(localized("Save Transcription History"));
    saveCaption_->setText(localized("Save transcriptions and audio recordings for later access"));
    limitTitle_->setText(localized("Maximum History Entries"));
    limitCaption_->setText(
        localized("Oldest entries will be automatically deleted when limit is reached"));

    // setChecked does not emit clicked, the signal the constructor connects to, so this update
    // sends no action back to the store.
    saveToggle_->setChecked(model.saveTranscriptionHistory);
    std::vector<MenuPicker::Option> options;
    // Each entry's text is an interface key of its own: some languages write their digits.
    static constexpr const char* entryTexts[] = {"Unlimited", "50", "100", "200", "500", "1000"};
    // Texts and limits are paired by position, for example index 2 holds "100" and 100. The
    // assertion catches a missing entry but not a different order, so edit both arrays together.
    static_assert(std::size(entryTexts) == std::size(historyLimitChoices));
    for (std::size_t k = 0; k < std::size(historyLimitChoices); ++k) {
        options.push_back({QString::number(historyLimitChoices[k]), localized(entryTexts[k])});
    }
    // The options go in before the selection, because the selection names one of them by its value
    // string.
    limitPicker_->setOptions(options);
    limitPicker_->setSelection(model.limitSelection);
    limitCaption_->setVisible(model.showsLimitCaption);
    setFormRowVisible(savedItems_, model.saveTranscriptionHistory);
    section_->setFooter(model.showsFooter
                            ? localized("When disabled, transcriptions will not be saved and "
                                        "audio files will be deleted immediately after "
                                        "transcription.")
                            : QString());
}

}  // namespace dictova
