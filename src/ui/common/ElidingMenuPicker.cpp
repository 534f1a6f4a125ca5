#include "ui/common/ElidingMenuPicker.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace dictova {

namespace {
// Enough for the names people pick from ("Built-in Audio Analog Stereo"); longer ones elide.
constexpr int comfortableCharacters = 28;
constexpr int fewestCharacters = 6;
}  // namespace

ElidingMenuPicker::ElidingMenuPicker(QWidget* parent) : MenuPicker(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int ElidingMenuPicker::widthForCharacters(int characters) const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QSize text(fontMetrics().horizontalAdvance(QLatin1Char('x')) * characters,
               fontMetrics().height());
    if (!option.currentIcon.isNull()) {
        text.rwidth() += iconSize().width() + 4;
    }
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, this).width();
}

QSize ElidingMenuPicker::sizeHint() const {
    QSize hint = MenuPicker::sizeHint();
    hint.setWidth(std::min(hint.width(), widthForCharacters(comfortableCharacters)));
    return hint;
}

QSize ElidingMenuPicker::minimumSizeHint() const {
    QSize hint = MenuPicker::minimumSizeHint();
    hint.setWidth(std::min(hint.width(), widthForCharacters(fewestCharacters)));
    return hint;
}

QRect ElidingMenuPicker::titleField() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (!option.currentIcon.isNull()) {
        field.setLeft(field.left() + option.iconSize.width() + 4);
    }
    return field;
}

QString ElidingMenuPicker::shownText() const {
    // The style draws the title one pixel in from each side of the field.
    const int room = titleField().width() - trailingRoom() - 2;
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, std::max(room, 0));
}

void ElidingMenuPicker::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QString full = option.currentText;
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    // The tooltip follows what is shown: the whole title when it is cut, else none.
    const QString tip = option.currentText == full ? QString() : full;
    if (toolTip() != tip) {
        setToolTip(tip);
    }
}

}  // namespace dictova
