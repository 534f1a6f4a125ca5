/*
 * Keeps a combo box's items in step with a list of options, so that an item's index leads to its
 * value. Changes made through setOptions and setSelection run with the box's signals blocked,
 * while a user's choice arrives through `activated` and goes on to onChoose. The rest deals with
 * narrow boxes: the room for the title is measured from the style, the title is elided to it for
 * drawing, and the tooltip is checked again whenever choice or width changes.
 */
#include "ui/common/MenuPicker.h"

#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

namespace dictova {

MenuPicker::MenuPicker(QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Qt emits `activated` for user choices only, also when the present entry is picked again, so
    // onChoose may receive the value already selected.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < options_.size() && onChoose) {
            onChoose(options_[static_cast<std::size_t>(index)].value);
        }
    });
    // A choice the user makes; the pickers' own changes update the tooltip themselves.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { updateToolTip(); });
}

void MenuPicker::setOptions(const std::vector<Option>& options) {
    // Icons compare by cache key, so a lookalike icon built separately counts as a difference and
    // rebuilds the menu.
    if (options == options_) {
        return;
    }
    // Read before clear(), while index and options_ still belong together. Adding to an empty
    // combo box selects its first item, so the choice is put back at the end: with "b" chosen, a
    // new list "b", "c" gives index 0, and a list "c", "d" gives no selection.
    const auto kept = selection();
    const QSignalBlocker blocker(this);
    clear();
    options_ = options;
    for (const auto& option : options_) {
        addItem(option.icon, option.title, option.value);
    }
    setSelection(kept);
}

// The first option with the value wins if several share it. The blocked signal would have updated
// the tooltip, so that is done by hand here.
void MenuPicker::setSelection(const std::optional<QString>& value) {
    const QSignalBlocker blocker(this);
    int index = -1;
    if (value) {
        for (std::size_t k = 0; k < options_.size(); ++k) {
            if (options_[k].value == *value) {
                index = static_cast<int>(k);
                break;
            }
        }
    }
    setCurrentIndex(index);
    updateToolTip();
}

std::optional<QString> MenuPicker::selection() const {
    const int index = currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= options_.size()) {
        return std::nullopt;
    }
    return options_[static_cast<std::size_t>(index)].value;
}

QSize MenuPicker::minimumSizeHint() const {
    const QSize full = QComboBox::minimumSizeHint();
    const int narrow = widthForContent(fontMetrics().horizontalAdvance(QStringLiteral("Wwwwww…")));
    // Short menus keep their full width: with a narrow width of 90, a full width of 220 gives 90
    // and one of 70 stays 70.
    return {std::min(full.width(), narrow), full.height()};
}

int MenuPicker::widthForContent(int textWidth) const {
    QStyleOptionComboBox option;
    QComboBox::initStyleOption(&option);
    // Room for an icon whenever a choice has one, as QComboBox keeps it, so the width does not
    // change with the choice.
    const bool icons = std::any_of(options_.begin(), options_.end(),
                                   [](const Option& entry) { return !entry.icon.isNull(); });
    if (icons) {
        textWidth += iconSize().width() + 4;
    }
    return style()
        ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(textWidth, fontMetrics().height()),
                           this)
        .width();
}

QRect MenuPicker::titleField() const {
    QStyleOptionComboBox option;
    // The base version on purpose: this class's initStyleOption calls textRoom(), which calls this
    // method, and would recurse without end.
    QComboBox::initStyleOption(&option);
    QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (!option.currentIcon.isNull()) {
        // Only the left edge moves, so the field shrinks: left 5 and width 100 with a 16 pixel
        // icon become left 25 and width 80.
        field.setLeft(field.left() + option.iconSize.width() + 4);
    }
    return field;
}

int MenuPicker::textRoom() const {
    // The label is drawn a pixel in from each side of the field.
    return std::max(titleField().width() - trailingRoom() - 2, 0);
}

QString MenuPicker::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return option.currentText;
}

void MenuPicker::initStyleOption(QStyleOptionComboBox* option) const {
    // Only the style option gets the shortened text; currentText() stays whole, which
    // updateToolTip() relies on to measure the full title.
    QComboBox::initStyleOption(option);
    if (!isEditable()) {
        option->currentText =
            fontMetrics().elidedText(option->currentText, Qt::ElideRight, textRoom());
    }
}

void MenuPicker::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    updateToolTip();
}

void MenuPicker::updateToolTip() {
    const QString text = currentText();
    const bool shortened = fontMetrics().horizontalAdvance(text) > textRoom();
    // The text is remembered so that a later call can tell this tooltip from one set elsewhere in
    // the meantime, which then stays.
    if (shortened) {
        shortenedToolTip_ = text;
        setToolTip(text);
    } else if (!shortenedToolTip_.isEmpty() && toolTip() == shortenedToolTip_) {
        // Only the tooltip this box set is taken back.
        shortenedToolTip_.clear();
        setToolTip({});
    }
}

}  // namespace dictova
