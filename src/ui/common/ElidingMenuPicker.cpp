#include "ui/common/ElidingMenuPicker.h"

#include <algorithm>

namespace dictova {

namespace {
// Enough for the names people pick from ("Built-in Audio Analog Stereo"); longer ones elide.
constexpr int comfortableCharacters = 28;
}  // namespace

ElidingMenuPicker::ElidingMenuPicker(QWidget* parent) : MenuPicker(parent) {}

QSize ElidingMenuPicker::sizeHint() const {
    const int comfortable =
        widthForContent(fontMetrics().horizontalAdvance(QLatin1Char('x')) * comfortableCharacters);
    QSize hint = MenuPicker::sizeHint();
    hint.setWidth(std::min(hint.width(), comfortable));
    return hint;
}

}  // namespace dictova
