/*
 * Maps the settings record to a view model, and the model to check boxes, a picker, a slider and a
 * preview. The constructor builds the rows, connects the controls to the store and calls start()
 * last, because render uses the widgets created before it. A control's change goes out as an
 * action, and render later writes the resulting state back into the widgets. That write must not
 * look like user input, which decides the signals used here and the blocker around the slider.
 */
#include "ui/settings/preferences/GeneralSectionView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "ui/common/ElidingMenuPicker.h"
#include "ui/common/FormSection.h"
#include "ui/common/LabelRow.h"
#include "ui/common/Localization.h"
#include "ui/common/MenuPicker.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/models/FormattedText.h"
#include "ui/settings/preferences/NotchCapsuleFontPreview.h"

namespace dictova {

namespace {

using Feature = SettingsFeature;

// The title is an English key that render translates when it builds the picker's options.
struct AudioBehaviorEntry {
    RecordingAudioBehavior value;
    const char* title;
    Symbol symbol;
};

// The picker lists the entries in this order. A behaviour without an entry here would have no
// option to select.
constexpr AudioBehaviorEntry audioBehaviorEntries[] = {
    {RecordingAudioBehavior::pauseMedia, "Pause Media", "pause"_symbol},
    {RecordingAudioBehavior::mute, "Mute Volume", "speaker.slash"_symbol},
    {RecordingAudioBehavior::doNothing, "Do Nothing", "hand.raised.slash"_symbol},
};

// A toggle followed by a line of plain text, as one row's title.
QWidget* toggleWithText(QCheckBox*& toggle, QLabel*& text) {
    // The new check box and label are handed back through the reference parameters, so the
    // constructor can keep them in its members while the returned box goes into the row.
    auto* box = makeOwned<QWidget>();
    auto* layout = makeOwned<QVBoxLayout>(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    toggle = makeOwned<QCheckBox>(box);
    text = makeOwned<QLabel>(box);
    text->setWordWrap(true);
    layout->addWidget(toggle);
    layout->addWidget(text);
    return box;
}

// Rounds to the nearest point, whereas notchCaptionSizeLabel drops the fraction: a shown size of
// 13.6 puts the slider at 14 while the label reads 13pt.
int sliderPosition(double fontSize) {
    return static_cast<int>(std::lround(notchCaptionDisplaySize(fontSize)));
}

}  // namespace

// render passes a size that has already been through notchCaptionDisplaySize, so that function
// must leave its own results unchanged for the label to match the model.
QString notchCaptionSizeLabel(double fontSize) {
    return formattedText("%lldpt",
                         {QString::number(static_cast<int>(notchCaptionDisplaySize(fontSize)))});
}

// Both size fields derive from the same stored number: one keeps its fraction for the label and
// preview, the other is the whole position the slider needs.
GeneralSectionViewModel presentGeneralSection(const SettingsFeature::State& state) {
    const DictovaSettings settings = state.dictovaSettings.get();
    GeneralSectionViewModel model;
    model.openOnLogin = settings.openOnLogin;
    model.showDockIcon = settings.showDockIcon;
    model.useClipboardPaste = settings.useClipboardPaste;
    model.copyToClipboard = settings.copyToClipboard;
    model.preventSystemSleep = settings.preventSystemSleep;
    model.recordingAudioBehavior = settings.recordingAudioBehavior;
    model.notchCapsuleFontSize = notchCaptionDisplaySize(settings.notchCapsuleFontSize);
    model.sliderValue = sliderPosition(settings.notchCapsuleFontSize);
    return model;
}

GeneralSectionView::GeneralSectionView(Store<SettingsFeature> store, QWidget* parent)
    : SettingsSectionView(std::move(store), presentGeneralSection, parent) {
    section_ = addFormSection();

    openOnLogin_ = makeOwned<QCheckBox>();
    section_->addRow(makeOwned<LabelRow>("arrow.right.circle"_symbol, openOnLogin_));
    showDockIcon_ = makeOwned<QCheckBox>();
    section_->addRow(makeOwned<LabelRow>("dock.rectangle"_symbol, showDockIcon_));
    section_->addRow(makeOwned<LabelRow>(
        "doc.on.doc.fill"_symbol, toggleWithText(useClipboardPaste_, useClipboardPasteText_)));
    section_->addRow(makeOwned<LabelRow>("doc.on.clipboard"_symbol,
                                         toggleWithText(copyToClipboard_, copyToClipboardText_)));
    preventSystemSleep_ = makeOwned<QCheckBox>();
    section_->addRow(makeOwned<LabelRow>("zzz"_symbol, preventSystemSleep_));

    auto* audioRow = makeOwned<QWidget>();
    auto* audioLayout = makeOwned<QHBoxLayout>(audioRow);
    audioLayout->setContentsMargins(0, 0, 0, 0);
    audioBehaviorTitle_ = makeOwned<QLabel>(audioRow);
    // The picker shows its choice whole; the title wraps in the width left beside it.
    audioBehaviorTitle_->setWordWrap(true);
    // Ignored makes the layout disregard the label's own width hint, so a long title does not
    // claim space from the picker. The stretch factor below then gives it what is left over.
    audioBehaviorTitle_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    audioBehavior_ = makeOwned<ElidingMenuPicker>(audioRow);
    audioLayout->addWidget(audioBehaviorTitle_, 1);
    audioLayout->addWidget(audioBehavior_);
    section_->addRow(makeOwned<LabelRow>("speaker.wave.2"_symbol, audioRow));

    auto* sizeBlock = makeOwned<QWidget>();
    auto* sizeLayout = makeOwned<QVBoxLayout>(sizeBlock);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->setSpacing(8);
    auto* sizeHeader = makeOwned<QHBoxLayout>();
    sizeTitle_ = makeOwned<QLabel>(sizeBlock);
    sizeLabel_ = makeOwned<QLabel>(sizeBlock);
    QFont digits = sizeLabel_->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamilies({QStringLiteral("monospace")});
    sizeLabel_->setFont(digits);
    ViewKitStyle::setTextColour(sizeLabel_, ViewKitStyle::secondaryText());
    sizeHeader->addWidget(sizeTitle_);
    sizeHeader->addStretch(1);
    sizeHeader->addWidget(sizeLabel_);
    sizeLayout->addLayout(sizeHeader);
    slider_ = makeOwned<QSlider>(Qt::Horizontal, sizeBlock);
    // Set before valueChanged is connected, since raising the minimum can move the slider's value
    // and would otherwise send a setting while the section is being built.
    slider_->setRange(notchCaptionMinimumSize, notchCaptionMaximumSize);
    slider_->setSingleStep(1);
    // A click beside the handle or a Page key moves the size by one point, not by Qt's default of
    // ten.
    slider_->setPageStep(1);
    sizeLayout->addWidget(slider_);
    preview_ = makeOwned<NotchCapsuleFontPreview>(sizeBlock);
    preview_->setSampleText(QString::fromUtf8(notchCaptionSampleText));
    sizeLayout->addWidget(preview_);
    section_->addRow(makeOwned<LabelRow>("textformat.size"_symbol, sizeBlock));

    // The three hand-made bindings send the feature's own action and wait for the stored value;
    // the four others hand the changed record to the binding.
    connect(openOnLogin_, &QCheckBox::clicked, this,
            [this](bool on) { send(Feature::ToggleOpenOnLogin{on}); });
    // The check boxes use clicked, which setChecked does not emit, so render can set them without
    // a blocker.
    connect(showDockIcon_, &QCheckBox::clicked, this, [this](bool on) {
        send(bindSetting("showDockIcon", &DictovaSettings::showDockIcon, on));
    });
    connect(useClipboardPaste_, &QCheckBox::clicked, this, [this](bool on) {
        send(bindSetting("useClipboardPaste", &DictovaSettings::useClipboardPaste, on));
    });
    connect(copyToClipboard_, &QCheckBox::clicked, this, [this](bool on) {
        send(bindSetting("copyToClipboard", &DictovaSettings::copyToClipboard, on));
    });
    connect(preventSystemSleep_, &QCheckBox::clicked, this,
            [this](bool on) { send(Feature::TogglePreventSystemSleep{on}); });
    audioBehavior_->onChoose = [this](const QString& value) {
        // The type_identity argument names the enum to parse, as the string alone could not tell
        // one fromRawValue overload from another. A string that matches no behaviour sends
        // nothing.
        if (auto behavior =
                fromRawValue(std::type_identity<RecordingAudioBehavior>{}, value.toStdString())) {
            send(Feature::SetRecordingAudioBehavior{*behavior});
        }
    };
    // valueChanged covers dragging, keys and clicks alike, but also setValue calls from code,
    // which is why render blocks it. While dragging, each new whole position is sent at once, and
    // the size stored this way has no fraction.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        send(bindSetting("notchCapsuleFontSize", &DictovaSettings::notchCapsuleFontSize,
                         static_cast<double>(value)));
    });

    start();
}

// The texts are set again on each call, so they follow the interface language without a separate
// step.
void GeneralSectionView::render(const GeneralSectionViewModel& model) {
    section_->setTitle(localized("General"));
    openOnLogin_->setText(localized("Open on Login"));
    showDockIcon_->setText(localized("Show Dock Icon"));
    useClipboardPaste_->setText(localized("Use clipboard to insert"));
    useClipboardPasteText_->setText(
        localized("Use clipboard to insert text. Fast but may not restore all clipboard "
                  "content.\nTurn off to use simulated keypresses. Slower, but doesn't need to "
                  "restore clipboard"));
    copyToClipboard_->setText(localized("Copy to clipboard"));
    copyToClipboardText_->setText(
        localized("Copy transcription text to clipboard in addition to pasting it"));
    preventSystemSleep_->setText(localized("Prevent System Sleep while Recording"));
    audioBehaviorTitle_->setText(localized("Audio Behavior while Recording"));
    sizeTitle_->setText(localized("Notch Caption Size"));

    openOnLogin_->setChecked(model.openOnLogin);
    showDockIcon_->setChecked(model.showDockIcon);
    useClipboardPaste_->setChecked(model.useClipboardPaste);
    copyToClipboard_->setChecked(model.copyToClipboard);
    preventSystemSleep_->setChecked(model.preventSystemSleep);

    // Rebuilt on each render because the titles depend on the language. The option value is the
    // raw string that the onChoose handler parses back into the enum.
    std::vector<MenuPicker::Option> options;
    for (const auto& entry : audioBehaviorEntries) {
        // fromUtf8 gets a bare pointer here and reads up to the terminating zero, so the raw
        // values must stay zero-terminated.
        options.push_back({QString::fromUtf8(rawValue(entry.value).data()), localized(entry.title),
                           SymbolIcons::icon(entry.symbol)});
    }
    audioBehavior_->setOptions(options);
    // Uses the same raw string form as the option values above, so that the selection can match
    // one of them.
    audioBehavior_->setSelection(QString::fromUtf8(rawValue(model.recordingAudioBehavior).data()));

    // Written here rather than by the presenter, so that a change of language reaches it.
    sizeLabel_->setText(notchCaptionSizeLabel(model.notchCapsuleFontSize));
    {
        // Without the blocker, merely showing a size of 13.6 would move the slider to 14, emit
        // valueChanged and overwrite the stored size with 14. The braces end the blocking right
        // after the value is set.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(model.sliderValue);
    }
    // The preview gets the size with its fraction, so at 13.6 it is given neither the label's 13
    // nor the slider's 14.
    preview_->setFontSize(model.notchCapsuleFontSize);
}

}  // namespace dictova
