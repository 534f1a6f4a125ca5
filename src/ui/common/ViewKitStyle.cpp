/*
 * Derives the shared colours, fonts and fills from the running application's palette and font.
 * Nothing is cached: each call asks QApplication again, so a colour or font already handed out
 * keeps its old value after a theme change until the caller fetches it anew. The text styles all
 * go through scaledFont(), and the dimmed text colours through withOpacity().
 */
#include "ui/common/ViewKitStyle.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>

namespace dictova::ViewKitStyle {

namespace {

QPalette palette() {
    return QApplication::palette();
}

bool isDark() {
    // Lightness runs from 0 to 255, so a window colour of 30 counts as dark and one of 240 as
    // light.
    return palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

QFont scaledFont(double factor, QFont::Weight weight) {
    const QFont application = QApplication::font();
    // A font sized in pixels reports -1 here, which would make the scaled size negative.
    const double size = application.pointSizeF() > 0 ? application.pointSizeF() : 10.0;
    // Only the size and weight are set: the families stay those of the application font,
    // which follow the interface language (a copy of the application font would keep the
    // families it had when it was made).
    QFont font;
    font.setPointSizeF(size * factor);
    font.setWeight(weight);
    return font;
}

QColor accent() {
    return palette().color(QPalette::Highlight);
}

QColor controlBackground() {
    return palette().color(QPalette::Base);
}

QColor secondaryText() {
    return withOpacity(palette().color(QPalette::WindowText), 0.6);
}

QColor tertiaryText() {
    return withOpacity(palette().color(QPalette::WindowText), 0.4);
}

QColor withOpacity(QColor colour, double opacity) {
    // Multiplies the alpha the colour already has, so tints compound: an opaque colour at 0.6 and
    // then 0.3 ends at 0.18.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return colour;
}

QColor red() {
    return isDark() ? QColor(255, 69, 58) : QColor(255, 59, 48);
}
QColor green() {
    return isDark() ? QColor(48, 209, 88) : QColor(52, 199, 89);
}
QColor orange() {
    return isDark() ? QColor(255, 159, 10) : QColor(255, 149, 0);
}
QColor blue() {
    return isDark() ? QColor(10, 132, 255) : QColor(0, 122, 255);
}

QFont captionFont() {
    return scaledFont(0.85);
}
QFont caption2Font() {
    return scaledFont(0.8);
}
QFont headlineFont() {
    return scaledFont(1.0, QFont::DemiBold);
}
QFont subheadlineFont() {
    return scaledFont(0.92);
}
QFont titleFont() {
    return scaledFont(1.4, QFont::DemiBold);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    // Starting from the widget's own palette keeps its other roles as they were.
    QPalette own = widget->palette();
    own.setColor(QPalette::WindowText, colour);
    own.setColor(QPalette::Text, colour);
    widget->setPalette(own);
}

void makeCaption(QLabel* label) {
    label->setFont(captionFont());
    label->setWordWrap(true);
    setTextColour(label, secondaryText());
}

void fillRounded(QWidget& widget, double radius, const QColor& colour) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(widget.rect()), radius, radius);
    painter.fillPath(shape, colour);
}

}  // namespace dictova::ViewKitStyle
