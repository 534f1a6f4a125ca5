#include "ui/settings/sections/KeyView.h"

#include <QFontMetrics>
#include <QGraphicsBlurEffect>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/common/Owned.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

KeyView::KeyView(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setFixedSize(size + 2 * shadowMargin, size + 2 * shadowMargin);
    setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
}

KeyView::FittedText KeyView::fitText(const QString& text, QFont font, int width) {
    double points = font.pointSizeF() > 0 ? font.pointSizeF() : smallestPointSize;
    while (points > smallestPointSize && QFontMetrics(font).horizontalAdvance(text) > width) {
        points = std::max(points - sizeStep, smallestPointSize);
        font.setPointSizeF(points);
    }
    return {font, QFontMetrics(font).elidedText(text, Qt::ElideRight, width)};
}

KeyView::FittedText KeyView::shownText() const {
    QFont font = ViewKitStyle::titleFont();
    font.setBold(true);
    return fitText(text_, font, size - 2 * textInset);
}

void KeyView::setPresence(double presence, bool blurs) {
    presence_ = std::clamp(presence, 0.0, 1.0);
    blurs_ = blurs;
    setBlur(*this, blurs ? (1 - presence_) * 8 : 0);
    update();
}

void KeyView::setBlur(QWidget& widget, double radius) {
    if (radius > 0.05) {
        auto* effect = dynamic_cast<QGraphicsBlurEffect*>(widget.graphicsEffect());
        if (effect == nullptr) {
            effect = makeOwned<QGraphicsBlurEffect>(&widget);
            widget.setGraphicsEffect(effect);
        }
        effect->setBlurRadius(radius);
    } else if (widget.graphicsEffect() != nullptr) {
        widget.setGraphicsEffect(nullptr);
    }
}

void KeyView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(presence_);
    if (blurs_ && presence_ < 1) {
        const double scale = 0.75 + 0.25 * presence_;
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    const QRectF cap(shadowMargin, shadowMargin, size, size);
    constexpr double radius = 8.0;

    // The drop shadow: a translucent black, softened by a few widening rings, 2 points down.
    painter.setPen(Qt::NoPen);
    for (int ring = 3; ring >= 1; --ring) {
        painter.setBrush(QColor(0, 0, 0, 84 / (ring + 1)));
        painter.drawRoundedRect(
            cap.translated(0, 2).adjusted(-ring * 0.5, -ring * 0.5, ring * 0.5, ring * 0.5),
            radius + ring * 0.5, radius + ring * 0.5);
    }

    QPainterPath shape;
    shape.addRoundedRect(cap, radius, radius);
    painter.fillPath(shape, QColor::fromRgbF(0.2f, 0.2f, 0.2f));

    // The inner shadows: a light top edge, a soft glow in the upper half, a dark bottom edge.
    painter.save();
    painter.setClipPath(shape);
    painter.setPen(QPen(QColor(255, 255, 255, 77), 1.0));
    painter.drawLine(cap.topLeft() + QPointF(radius, 1.0), cap.topRight() + QPointF(-radius, 1.0));
    QLinearGradient glow(cap.topLeft(), QPointF(cap.left(), cap.top() + 16));
    glow.setColorAt(0.0, QColor(255, 255, 255, 26));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    painter.fillRect(cap, glow);
    painter.setPen(QPen(QColor(0, 0, 0, 77), 3.0));
    painter.drawLine(QPointF(cap.left(), cap.bottom() - 1.0),
                     QPointF(cap.right(), cap.bottom() - 1.0));
    painter.restore();

    const FittedText shown = shownText();
    painter.setFont(shown.font);
    painter.setPen(Qt::white);
    painter.drawText(cap, Qt::AlignCenter, shown.text);
}

}  // namespace dictova
