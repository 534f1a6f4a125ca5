#include "ui/common/MenuPicker.h"

#include <QSignalBlocker>

namespace dictova {

MenuPicker::MenuPicker(QWidget* parent) : QComboBox(parent) {
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < options_.size() && onChoose) {
            onChoose(options_[static_cast<std::size_t>(index)].value);
        }
    });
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
}

std::optional<QString> MenuPicker::selection() const {
    const int index = currentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= options_.size()) {
        return std::nullopt;
    }
    return options_[static_cast<std::size_t>(index)].value;
}

}  // namespace dictova
