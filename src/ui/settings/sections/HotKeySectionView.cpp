/*
 * Turns the settings state into a plain model, draws that model with a fixed set of widgets, and
 * sends the user's changes back as store actions. The presenter decides what is visible and the
 * view holds no settings of its own, so a click or slider move shows its lasting result when a new
 * model reaches render(). The caps and the side pickers are handed their part of the model and
 * compare it with what they last got, so an unchanged value does not rebuild them. Outside a
 * recording the caps show the stored hotkey; during one they show the modifiers currently in the
 * state.
 */
#include "ui/settings/sections/HotKeySectionView.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "ui/common/FormSection.h"
#include "ui/common/LabelRow.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SegmentedPicker.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/sections/ClickArea.h"

namespace dictova {

HotKeySectionModel presentHotKeySection(const SettingsFeature::State& state) {
    // A local copy, so every settings field in the model comes from the same moment; `stored`
    // below refers into it and must not outlive it.
    const DictovaSettings settings = state.dictovaSettings.get();
    const bool recording = state.isSettingHotKey.get();
    const HotKey& stored = settings.hotkey;

    HotKeySectionModel model;
    model.caps = recording ? hotKeyCaps(state.currentModifiers, std::nullopt, true)
                           : hotKeyCaps(stored.modifiers, stored.key, false);
    // A hotkey with neither key nor modifiers counts as modifier-only too: it gets the minimum
    // time slider but no side controls.
    const bool modifierOnly = !stored.key.has_value();
    model.showsSideControls = !recording && modifierOnly && !stored.modifiers.isEmpty();
    if (model.showsSideControls) {
        for (const Modifier::Kind kind : stored.modifiers.sortedKinds()) {
            // Kinds without a left and right key get no row, and a modifier stored without a side
            // shows as "Either".
            if (hasSides(kind)) {
                model.sideRows.push_back(
                    {kind, stored.modifiers.side(kind).value_or(Modifier::Side::either)});
            }
        }
    }
    // This flag and showsMinimumKeyTime are opposites, so exactly one of the two timing rows is
    // visible.
    model.showsDoubleTapToggle = !modifierOnly;
    model.useDoubleTapOnly = settings.useDoubleTapOnly;
    model.showsMinimumKeyTime = modifierOnly;
    model.minimumKeyTime = settings.minimumKeyTime;
    return model;
}

QString minimumKeyTimeLabel(double seconds) {
    // One decimal, written as the interface language writes numbers ("0,2" in German).
    return localized("Ignore below %1s").arg(QLocale().toString(seconds, 'f', 1));
}

int minimumKeyTimeStep(double seconds) {
    // Infinity also ends here at 0, not at the slider's far end; only finite numbers reach the
    // clamp.
    if (!std::isfinite(seconds)) {
        return 0;
    }
    // Clamping comes before scaling, so a stored 7.0 becomes 2.0 and then step 20. Halves round
    // away from zero: 0.25 gives 2.5 and then step 3.
    return static_cast<int>(std::lround(std::clamp(seconds, 0.0, 2.0) * 10.0));
}

HotKeySectionView::HotKeySectionView(Store<SettingsFeature> store, QWidget* parent)
    : SettingsSectionView(std::move(store), presentHotKeySection, parent) {
    section_ = addFormSection();

    auto* recorderBlock = makeOwned<QWidget>();
    auto* block = makeOwned<QVBoxLayout>(recorderBlock);
    block->setContentsMargins(0, 6, 0, 6);
    block->setSpacing(12);
    recorder_ = makeOwned<ClickArea>(recorderBlock);
    auto* recorderRow = makeOwned<QHBoxLayout>(recorder_);
    recorderRow->setContentsMargins(0, 0, 0, 0);
    keyCaps_ = makeOwned<HotKeyView>(recorder_);
    // Lets a press on a cap fall through to the ClickArea beneath, which starts the recording.
    keyCaps_->setAttribute(Qt::WA_TransparentForMouseEvents);
    recorderRow->addWidget(keyCaps_);
    recorder_->onClick = [this] { send(SettingsFeature::StartSettingHotKey{}); };
    block->addWidget(recorder_);
    sideControls_ = makeOwned<ModifierSideControls>(recorderBlock);
    sideControls_->onSelect = [this](Modifier::Kind kind, Modifier::Side side) {
        send(SettingsFeature::SetModifierSide{kind, side});
    };
    block->addWidget(sideControls_, 0, Qt::AlignHCenter);
    section_->addRow(recorderBlock);

    // One row holds whichever timing option suits the stored hotkey.
    auto* timing = makeOwned<QWidget>();
    auto* timingLayout = makeOwned<QVBoxLayout>(timing);
    timingLayout->setContentsMargins(0, 0, 0, 0);
    doubleTap_ = makeOwned<QCheckBox>();
    // clicked fires for the user's action only; toggled would also fire on the setChecked() in
    // render() and send the setting back.
    connect(doubleTap_, &QCheckBox::clicked, this, [this](bool checked) {
        send(bindSetting("useDoubleTapOnly", &DictovaSettings::useDoubleTapOnly, checked));
    });
    doubleTapRow_ = makeOwned<LabelRow>("hand.tap"_symbol, doubleTap_, timing);
    timingLayout->addWidget(doubleTapRow_);

    auto* sliderBox = makeOwned<QWidget>();
    auto* sliderLayout = makeOwned<QHBoxLayout>(sliderBox);
    sliderLayout->setContentsMargins(0, 0, 0, 0);
    sliderLabel_ = makeOwned<QLabel>(sliderBox);
    sliderLayout->addWidget(sliderLabel_);
    slider_ = makeOwned<QSlider>(Qt::Horizontal, sliderBox);
    slider_->setRange(0, 20);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    sliderLayout->addWidget(slider_, 1);
    // Only the user's moves are written; a render sets the position silently.
    connect(slider_, &QSlider::actionTriggered, this, [this](int) {
        // When actionTriggered arrives, the slider has moved its position but not yet its value,
        // so value() would still give the old step. Step 3 is stored as 0.3.
        const int step = slider_->sliderPosition();
        send(bindSetting("minimumKeyTime", &DictovaSettings::minimumKeyTime, step / 10.0));
    });
    sliderRow_ = makeOwned<LabelRow>("clock"_symbol, sliderBox, timing);
    timingLayout->addWidget(sliderRow_);
    section_->addRow(timing);
    // Must stay last: render() uses all the widgets created above.
    start();
}

void HotKeySectionView::render(const HotKeySectionModel& model) {
    section_->setTitle(localized("Hot Key"));
    keyCaps_->setCaps(model.caps);
    sideControls_->setRows(model.sideRows);
    sideControls_->setVisible(model.showsSideControls);
    doubleTapRow_->setVisible(model.showsDoubleTapToggle);
    doubleTap_->setText(localized("Use double-tap only"));
    doubleTap_->setChecked(model.useDoubleTapOnly);
    sliderRow_->setVisible(model.showsMinimumKeyTime);
    sliderLabel_->setText(minimumKeyTimeLabel(model.minimumKeyTime));
    const QSignalBlocker quiet(slider_);
    slider_->setValue(minimumKeyTimeStep(model.minimumKeyTime));
}

ModifierSideControls::ModifierSideControls(QWidget* parent) : QWidget(parent) {
    layout_ = makeOwned<QVBoxLayout>(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
}

// Rebuilds the pickers only when the kinds or their order change. A new side alone updates the
// selection in place, so the picker the user has just clicked survives its own callback.
void ModifierSideControls::setRows(const std::vector<HotKeySectionModel::SideRow>& rows) {
    bool sameKinds = rows.size() == rows_.size();
    // The size comparison above starts the flag, so rows_[i] is never read past its end.
    for (std::size_t i = 0; sameKinds && i < rows.size(); ++i) {
        sameKinds = rows[i].kind == rows_[i].kind;
    }
    rows_ = rows;
    if (!sameKinds) {
        // takeAt() hands over the layout item but not its widget. The item is freed at once, while
        // the widget is hidden now and deleted from the event loop, since a signal of its own may
        // still be running.
        while (QLayoutItem* taken = layout_->takeAt(0)) {
            const std::unique_ptr<QLayoutItem> item(taken);
            if (QWidget* widget = item->widget()) {
                widget->hide();
                widget->deleteLater();
            }
        }
        pickers_.clear();
        captions_.clear();
        for (const auto& row : rows_) {
            auto* entry = makeOwned<QWidget>(this);
            auto* entryLayout = makeOwned<QVBoxLayout>(entry);
            entryLayout->setContentsMargins(0, 0, 0, 0);
            entryLayout->setSpacing(4);
            auto* caption = makeOwned<QLabel>(entry);
            caption->setFont(ViewKitStyle::captionFont());
            ViewKitStyle::setTextColour(caption, ViewKitStyle::secondaryText());
            entryLayout->addWidget(caption);
            auto* picker = makeOwned<SegmentedPicker>(entry);
            // The side names are shown as they are, in every language.
            picker->setSegments({{"either", "Either"}, {"left", "Left"}, {"right", "Right"}});
            // Copied because `row` refers into rows_, which the next setRows() replaces while the
            // picker may live on.
            const Modifier::Kind kind = row.kind;
            picker->onChoose = [this, kind](const QString& value) {
                if (!onSelect) {
                    return;
                }
                const auto side =
                    fromRawValue(std::type_identity<Modifier::Side>{}, value.toStdString());
                if (side) {
                    onSelect(kind, *side);
                }
            };
            entryLayout->addWidget(picker);
            layout_->addWidget(entry);
            pickers_.push_back(picker);
            captions_.push_back(caption);
        }
        // The new captions and accessible names are still empty here; rows_, pickers_ and
        // captions_ must already match index by index.
        retranslate();
    }
    // Runs for kept and new pickers alike, so a side changed in the store always reaches the
    // picker.
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        pickers_[i]->setSelection(QString::fromUtf8(rawValue(rows_[i].selected).data()));
    }
}

void ModifierSideControls::retranslate() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto kind = rows_[i].kind;
        // The caption above names the key, so the picker shows no title and carries its purpose in
        // the accessible name.
        pickers_[i]->setTitle({});
        pickers_[i]->setAccessibleName(localized("Modifier side"));
        // The key's name as the desktop writes it in the interface language.
        captions_[i]->setText(QString::fromStdString(linuxKeyName(kind)));
    }
}

// Needed because setRows() sets the texts only on a rebuild; a language change with the same kinds
// would otherwise leave the old names standing.
void ModifierSideControls::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

}  // namespace dictova
