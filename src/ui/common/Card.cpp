/*
 * Paints a rounded panel behind a padded column that callers fill. Style and tint are only stored,
 * and paintEvent works out the look from them at each repaint.
 */
#include "ui/common/Card.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/common/Owned.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

Card::Card(QWidget* parent) : Card(Style::plain, {}, parent) {}

Card::Card(Style style, QColor tint, QWidget* parent)
    : QFrame(parent), content_(makeOwned<QVBoxLayout>(this)), style_(style), tint_(tint) {
    content_->setContentsMargins(padding, padding, padding, padding);
    content_->setSpacing(8);
    setAttribute(Qt::WA_StyledBackground, false);
}

void Card::setStyle(Style style, QColor tint) {
    style_ = style;
    tint_ = tint;
    update();
}

void Card::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward, the 1-wide border fits inside the widget: at a width of 100 the path
    // runs from 0.5 to 99.5 and its stroke from 0 to 100.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    // An invalid tint, setStyle's default, gives the plain look whatever the style, without a
    // border.
    const bool tinted = style_ != Style::plain && tint_.isValid();
    painter.fillPath(shape, tinted ? ViewKitStyle::withOpacity(tint_, tintOpacity)
                                   : ViewKitStyle::controlBackground());
    if (tinted && style_ == Style::borderedTinted) {
        painter.setPen(QPen(ViewKitStyle::withOpacity(tint_, borderOpacity), 1.0));
        painter.drawPath(shape);
    }
}

}  // namespace dictova
