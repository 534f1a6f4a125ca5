/*
 * Shows the stored paste shortcut as key caps, and lets a click record a new one or a button clear
 * it. A presenter turns the settings state into a small model, the constructor builds the widgets
 * once, and render fills them from that model. Clicks change nothing here: they send an action,
 * and the row is redrawn when the state changes.
 */
#include "ui/settings/sections/PasteLastTranscriptHotkeyRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/common/LabelRow.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/sections/ClickArea.h"

namespace dictova {

// Recording takes precedence over a stored shortcut. With one stored and recording under way, the
// caps follow the modifiers in the state, the hint shows, and both "Not set" and the clear button
// stay hidden.
PasteLastRowModel presentPasteLastRow(const SettingsFeature::State& state) {
    const bool recording = state.isSettingPasteLastTranscriptHotkey.get();
    const std::optional<HotKey> stored = state.dictovaSettings.get().pasteLastTranscriptHotkey;
    PasteLastRowModel model;
    if (recording) {
        model.caps = hotKeyCaps(state.currentPasteLastModifiers, std::nullopt, true);
    } else if (stored) {
        model.caps = hotKeyCaps(stored->modifiers, stored->key, false);
    } else {
        model.caps = hotKeyCaps({}, std::nullopt, false);
    }
    // At most one of the three flags is true: "Not set" when idle with nothing stored, the hint
    // while recording, the clear button when idle with a shortcut stored.
    model.showsNotSet = !recording && !stored;
    model.showsHint = recording;
    model.showsClearButton = !recording && stored.has_value();
    return model;
}

PasteLastTranscriptHotkeyRow::PasteLastTranscriptHotkeyRow(Store<SettingsFeature> store,
                                                           QWidget* parent)
    : SettingsSectionView(std::move(store), presentPasteLastRow, parent) {
    auto* layout = makeOwned<QVBoxLayout>(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);

    auto* titles = makeOwned<QWidget>();
    auto* titleLayout = makeOwned<QVBoxLayout>(titles);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(2);
    title_ = makeOwned<QLabel>(titles);
    QFont titleFont = ViewKitStyle::subheadlineFont();
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    titleLayout->addWidget(title_);
    caption_ = makeOwned<QLabel>(titles);
    ViewKitStyle::makeCaption(caption_);
    titleLayout->addWidget(caption_);
    layout->addWidget(makeOwned<LabelRow>("doc.on.clipboard"_symbol, titles, this));

    area_ = makeOwned<ClickArea>(this);
    auto* stack = makeOwned<QStackedLayout>(area_);
    // StackAll lets the caps and the label share one area; the default mode would show only the
    // current widget. Both ignore the mouse so that a click on either reaches the click area
    // beneath.
    stack->setStackingMode(QStackedLayout::StackAll);
    keyCaps_ = makeOwned<HotKeyView>(area_);
    keyCaps_->setAttribute(Qt::WA_TransparentForMouseEvents);
    notSet_ = makeOwned<QLabel>(area_);
    notSet_->setAlignment(Qt::AlignCenter);
    notSet_->setFont(ViewKitStyle::captionFont());
    ViewKitStyle::setTextColour(notSet_, ViewKitStyle::secondaryText());
    notSet_->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(keyCaps_);
    stack->addWidget(notSet_);
    area_->onClick = [this] { send(SettingsFeature::StartSettingPasteLastTranscriptHotkey{}); };
    layout->addWidget(area_);

    hint_ = makeOwned<QLabel>(this);
    ViewKitStyle::makeCaption(hint_);
    layout->addWidget(hint_);
    clear_ = makeOwned<QToolButton>(this);
    clear_->setAutoRaise(true);
    clear_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    clear_->setFont(ViewKitStyle::captionFont());
    clear_->setIcon(SymbolIcons::icon("xmark.circle"_symbol, ViewKitStyle::secondaryText()));
    ViewKitStyle::setTextColour(clear_, ViewKitStyle::secondaryText());
    connect(clear_, &QToolButton::clicked, this,
            [this] { send(SettingsFeature::ClearPasteLastTranscriptHotkey{}); });
    layout->addWidget(clear_, 0, Qt::AlignLeft);
    // Must stay last, because the first render uses all the widgets created above.
    start();
}

void PasteLastTranscriptHotkeyRow::render(const PasteLastRowModel& model) {
    title_->setText(localized("Paste Last Transcript"));
    caption_->setText(localized(
        "Assign a shortcut (modifier + key) to instantly paste your last transcription."));
    keyCaps_->setCaps(model.caps);
    notSet_->setText(localized("Not set"));
    notSet_->setVisible(model.showsNotSet);
    // The caps were added first and so are the layout's current widget, which StackAll keeps on
    // top; the label has to be raised to be seen over them.
    if (model.showsNotSet) {
        notSet_->raise();
    }
    // Named as Linux keyboards label the keys.
    hint_->setText(localized("Use at least one modifier (Super, Alt, Shift, Ctrl) plus a key."));
    hint_->setVisible(model.showsHint);
    clear_->setText(localized("Clear shortcut"));
    clear_->setVisible(model.showsClearButton);
}

}  // namespace dictova
