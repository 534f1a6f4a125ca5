/*
 * Shows a list of segments as a row of joined tool buttons and reports the user's choice by value.
 * A segment's index ties the parts together: buttons_[k] shows segments_[k], and k is also the
 * button's id in group_. A click travels from the button through the group to onChoose. The
 * buttons themselves hold which segment is checked, so whatever replaces them must read
 * selection() first and restore it with setSelection() afterwards.
 */
#include "ui/common/SegmentedPicker.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {

// Each button drops its left border so that neighbours share a single line; the one named "first"
// gets it back. The border colour is written into the text here, so a button keeps it until
// rebuild() styles a new one.
QString segmentStyle() {
    const QColor border = ViewKitStyle::withOpacity(ViewKitStyle::secondaryText(), 0.5);
    return QStringLiteral(
               "QToolButton { border: 1px solid %1; border-left-width: 0; padding: 3px 12px;"
               " background: palette(button); color: palette(button-text); }"
               "QToolButton:checked { background: palette(highlight);"
               " color: palette(highlighted-text); }"
               "QToolButton#first { border-left-width: 1px; border-top-left-radius: 6px;"
               " border-bottom-left-radius: 6px; }"
               "QToolButton#last { border-top-right-radius: 6px;"
               " border-bottom-right-radius: 6px; }")
        .arg(border.name(QColor::HexArgb));
}

}  // namespace

SegmentedPicker::SegmentedPicker(QWidget* parent) : QWidget(parent) {
    row_ = makeOwned<QHBoxLayout>(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    title_ = makeOwned<QLabel>(this);
    title_->setVisible(false);
    row_->addWidget(title_);
    row_->addSpacing(8);
    group_ = makeOwned<QButtonGroup>(this);
    group_->setExclusive(true);
    // idClicked comes from clicks and not from setChecked(), so setSelection() never ends up here.
    // Clicking the segment already checked reports it again.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id >= 0 && static_cast<std::size_t>(id) < segments_.size() && onChoose) {
            onChoose(segments_[static_cast<std::size_t>(id)].value);
        }
    });
    // This stretch must stay the last item: rebuild() inserts the buttons at count() - 1, just
    // before it.
    row_->addStretch(1);
}

void SegmentedPicker::setTitle(const QString& title) {
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
}

void SegmentedPicker::setSegments(const std::vector<Segment>& segments) {
    if (segments == segments_) {
        return;
    }
    // Read while segments_ still matches buttons_; after the assignment an old button's index
    // could name another segment or lie past the end. The selection is restored by value, so it
    // follows a segment that moves and clears if its value is gone.
    const auto kept = selection();
    segments_ = segments;
    rebuild();
    setSelection(kept);
}

void SegmentedPicker::rebuild() {
    for (auto* button : buttons_) {
        group_->removeButton(button);
        // Deletion waits for the event loop because onChoose may change the segments while this
        // very button is still handling its click.
        button->deleteLater();
    }
    buttons_.clear();
    const QString style = segmentStyle();
    for (std::size_t k = 0; k < segments_.size(); ++k) {
        const auto& segment = segments_[k];
        auto* button = makeOwned<QToolButton>(this);
        button->setCheckable(true);
        button->setText(segment.title);
        // Named before the style sheet is set, since #first and #last are matched against the
        // object name.
        button->setObjectName(k == 0 ? "first" : (k + 1 == segments_.size() ? "last" : "middle"));
        button->setStyleSheet(style);
        if (segment.symbol) {
            QIcon icon;
            const QColor normal = palette().color(QPalette::ButtonText);
            const QColor checked = palette().color(QPalette::HighlightedText);
            // Off is the unchecked drawing and On the checked one, matching the two text colours
            // in segmentStyle().
            for (const int size : {16, 32}) {
                icon.addPixmap(SymbolIcons::fallbackPixmap(segment.symbol->name, size, normal),
                               QIcon::Normal, QIcon::Off);
                icon.addPixmap(SymbolIcons::fallbackPixmap(segment.symbol->name, size, checked),
                               QIcon::Normal, QIcon::On);
            }
            button->setIcon(icon);
            button->setIconSize(QSize(14, 14));
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        }
        group_->addButton(button, static_cast<int>(k));
        // Before the trailing stretch.
        row_->insertWidget(row_->count() - 1, button);
        buttons_.push_back(button);
    }
}

// A value that no segment has, like an empty optional, leaves every button unchecked.
void SegmentedPicker::setSelection(const std::optional<QString>& value) {
    const QSignalBlocker blocker(group_);
    // An exclusive group keeps one button checked; lift that while clearing.
    group_->setExclusive(false);
    for (std::size_t k = 0; k < segments_.size(); ++k) {
        buttons_[k]->setChecked(value && segments_[k].value == *value);
    }
    group_->setExclusive(true);
}

std::optional<QString> SegmentedPicker::selection() const {
    for (std::size_t k = 0; k < buttons_.size(); ++k) {
        if (buttons_[k]->isChecked()) {
            return segments_[k].value;
        }
    }
    return std::nullopt;
}

void SegmentedPicker::changeEvent(QEvent* event) {
    // The segment icons are drawn in the palette's colours.
    if (event->type() == QEvent::PaletteChange && !buttons_.empty()) {
        // Calls rebuild() directly, as setSegments() would return early for an unchanged list.
        const auto kept = selection();
        rebuild();
        setSelection(kept);
    }
    QWidget::changeEvent(event);
}

}  // namespace dictova
