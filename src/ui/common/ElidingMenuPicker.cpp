#include "ui/common/ElidingMenuPicker.h"

#include <QStyleOptionComboBox>

#include <algorithm>

namespace dictova {

namespace {
// Enough for the names people pick from ("Built-in Audio Analog Stereo"); longer ones elide.
constexpr int comfortableCharacters = 28;
}  // namespace

ElidingMenuPicker::ElidingMenuPicker(QWidget* parent) : MenuPicker(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize ElidingMenuPicker::sizeHint() const {
    QStyleOptionComboBox option;
    QComboBox::initStyleOption(&option);
    QSize text(fontMetrics().horizontalAdvance(QLatin1Char('x')) * comfortableCharacters,
               fontMetrics().height());
    if (!option.currentIcon.isNull()) {
        text.rwidth() += iconSize().width() + 4;
    }
    const int comfortable =
        style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this).width();
    QSize hint = MenuPicker::sizeHint();
    hint.setWidth(std::min(hint.width(), comfortable));
    return hint;
}

}  // namespace dictova
