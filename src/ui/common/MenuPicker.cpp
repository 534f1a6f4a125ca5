#include "ui/common/MenuPicker.h"

#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

namespace dictova {

MenuPicker::MenuPicker(QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < options_.size() && onChoose) {
            onChoose(options_[static_cast<std::size_t>(index)].value);
        }
    });
    // A choice the user makes; the pickers' own changes update the tooltip themselves.
    connect(this, &QComboBox::currentIndexChanged, this, [this] { updateToolTip(); });
}

void MenuPicker::setOptions(const std::vector<Option>& options) {
    if (options == options_) {
        return;
    }
    const auto kept = selection();
    const QSignalBlocker blocker(this);
    clear();
    options_ = options;
    for (const auto& option : options_) {
        addItem(option.icon, option.title, option.value);
    }
    setSelection(kept);
}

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
    QStyleOptionComboBox option;
    QComboBox::initStyleOption(&option);
    int content = fontMetrics().horizontalAdvance(QStringLiteral("Wwwwww…"));
    const bool icons = std::any_of(options_.begin(), options_.end(),
                                   [](const Option& entry) { return !entry.icon.isNull(); });
    if (icons) {
        content += iconSize().width() + 4;
    }
    const QSize narrow = style()->sizeFromContents(QStyle::CT_ComboBox, &option,
                                                   QSize(content, fontMetrics().height()), this);
    return {std::min(full.width(), narrow.width()), full.height()};
}

int MenuPicker::textRoom(const QStyleOptionComboBox& option) const {
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The label is drawn a pixel in from each side of the field, after the icon.
    int room = field.width() - 2;
    if (!option.currentIcon.isNull()) {
        room -= option.iconSize.width() + 4;
    }
    return room;
}

void MenuPicker::initStyleOption(QStyleOptionComboBox* option) const {
    QComboBox::initStyleOption(option);
    if (!isEditable()) {
        option->currentText =
            fontMetrics().elidedText(option->currentText, Qt::ElideRight, textRoom(*option));
    }
}

void MenuPicker::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    updateToolTip();
}

void MenuPicker::updateToolTip() {
    QStyleOptionComboBox option;
    QComboBox::initStyleOption(&option);
    const QString text = currentText();
    const bool shortened = fontMetrics().horizontalAdvance(text) > textRoom(option);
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
