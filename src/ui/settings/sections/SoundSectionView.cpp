/*
 * Converts the sound effects volume between its stored scale and the slider's, and shows both
 * sound settings in a form section. presentSoundSection turns the settings into a model and render
 * writes that model to the widgets. In the other direction, a click on the checkbox or a move of
 * the slider sends a setting change to the store. Both connections use signals that setChecked and
 * setValue do not raise, so drawing a model does not send it back.
 */
#include "ui/settings/sections/SoundSectionView.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/common/FormSection.h"
#include "ui/common/LabelRow.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/models/FormattedText.h"

namespace dictova {

namespace {
constexpr double loudest = 0.2;
}  // namespace

double SoundVolume::sliderValue(double stored) {
    // Checked first because a NaN would pass through the std::max and std::min below unchanged.
    if (std::isnan(stored)) {
        return 1.0;
    }
    // A stored 0.05 gives 0.25; 0.3 gives 1.5 and is cut to 1.
    return std::min(std::max(stored / loudest, 0.0), 1.0);
}

double SoundVolume::storedValue(double slider) {
    // Written so that 1, anything above it and a value that is not a number store 0.2.
    if (slider < 1.0) {
        // A slider at 0.25 stores 0.05, a negative one stores 0.
        return loudest * std::max(slider, 0.0);
    }
    return loudest;
}

int SoundVolume::percent(double stored) {
    // The share is clamped before rounding, so lround only sees 0 to 100: 0.05 gives 25, 0.3 gives
    // 100.
    const double share = stored / loudest;
    return static_cast<int>(
        std::lround((share >= 1.0 || std::isnan(share)) ? 100.0 : std::max(share, 0.0) * 100.0));
}

QString SoundVolume::percentText(int percent) {
    return formattedText("%lld%%", {QString::number(percent)});
}

QString SoundVolume::percentLabel(double stored) {
    return percentText(percent(stored));
}

SoundSectionModel presentSoundSection(const SettingsFeature::State& state) {
    // One snapshot feeds all three fields, so the slider and the percentage describe the same
    // volume.
    const DictovaSettings settings = state.dictovaSettings.get();
    return {settings.soundEffectsEnabled, SoundVolume::sliderValue(settings.soundEffectsVolume),
            SoundVolume::percent(settings.soundEffectsVolume)};
}

SoundSectionView::SoundSectionView(Store<SettingsFeature> store, QWidget* parent)
    : SettingsSectionView(std::move(store), presentSoundSection, parent) {
    section_ = addFormSection();

    toggle_ = makeOwned<QCheckBox>();
    connect(toggle_, &QCheckBox::clicked, this, [this](bool checked) {
        send(bindSetting("soundEffectsEnabled", &DictovaSettings::soundEffectsEnabled, checked));
    });
    section_->addRow(makeOwned<LabelRow>("speaker.wave.2.fill"_symbol, toggle_));

    auto* volume = makeOwned<QWidget>();
    auto* volumeLayout = makeOwned<QVBoxLayout>(volume);
    volumeLayout->setContentsMargins(0, 6, 0, 6);
    volumeLayout->setSpacing(8);
    auto* header = makeOwned<QHBoxLayout>();
    volumeTitle_ = makeOwned<QLabel>(volume);
    header->addWidget(volumeTitle_);
    header->addStretch(1);
    percent_ = makeOwned<QLabel>(volume);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed font brings its own size; the label's size is kept so that only the digit
    // widths change.
    digits.setPointSizeF(percent_->font().pointSizeF());
    percent_->setFont(digits);
    ViewKitStyle::setTextColour(percent_, ViewKitStyle::secondaryText());
    header->addWidget(percent_);
    volumeLayout->addLayout(header);
    slider_ = makeOwned<QSlider>(Qt::Horizontal, volume);
    slider_->setRange(0, sliderSteps);
    // Every move is written at once, a drag included.
    connect(slider_, &QSlider::actionTriggered, this, [this](int) {
        // actionTriggered comes before value() is updated, so the new place is read from
        // sliderPosition(): 250 gives 0.25.
        const double value = static_cast<double>(slider_->sliderPosition()) / sliderSteps;
        send(bindSetting("soundEffectsVolume", &DictovaSettings::soundEffectsVolume,
                         SoundVolume::storedValue(value)));
    });
    volumeLayout->addWidget(slider_);
    section_->addRow(volume);
    // Comes last because render writes to the widgets created above.
    start();
}

void SoundSectionView::render(const SoundSectionModel& model) {
    section_->setTitle(localized("Sound"));
    toggle_->setText(localized("Sound Effects"));
    toggle_->setChecked(model.enabled);
    volumeTitle_->setText(localized("Volume"));
    // Written here rather than by the presenter, so that a change of language reaches it.
    percent_->setText(SoundVolume::percentText(model.percent));
    const QSignalBlocker quiet(slider_);
    // Rounded because a product just under a whole step would otherwise drop to the step below.
    slider_->setValue(static_cast<int>(std::lround(model.sliderValue * sliderSteps)));
    slider_->setEnabled(model.enabled);
}

}  // namespace dictova
