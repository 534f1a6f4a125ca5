#include "ui/settings/sections/KeyView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsBlurEffect>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "ui/common/Owned.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

KeyView::KeyView(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    fitToText();
}

void KeyView::setText(QString text) {
    text_ = std::move(text);
    fitToText();
    update();
}

QFont KeyView::capFont() {
    QFont font = ViewKitStyle::titleFont();
    font.setBold(true);
    return font;
}

int KeyView::capWidth(const QString& text) {
    const int needed =
        static_cast<int>(std::ceil(QFontMetricsF(capFont()).horizontalAdvance(text))) +
        2 * textInset;
    return std::clamp(needed, size, maximumWidth);
}

void KeyView::fitToText() {
    setFixedSize(capWidth(text_) + 2 * shadowMargin, size + 2 * shadowMargin);
    const bool shortened = shownText().text != text_;
    // A tooltip given to the cap (the keys a modifier's cap stands for) stays; the one naming
    // a name shortened before goes with it.
    if (shortened) {
        setToolTip(text_);
        wholeNameTip_ = text_;
    } else if (!wholeNameTip_.isEmpty() && toolTip() == wholeNameTip_) {
        setToolTip(QString());
        wholeNameTip_.clear();
    }
}

void KeyView::changeEvent(QEvent* event) {
    // A new interface language may bring a new font, and with it new widths.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        fitToText();
    }
    QWidget::changeEvent(event);
}

KeyView::FittedText KeyView::fitText(const QString& text, QFont font, int width) {
    double points = font.pointSizeF() > 0 ? font.pointSizeF() : smallestPointSize;
    // Measured to the fraction of a pixel, as the elision below measures: a name that rounds
    // down to the room would still be cut.
    while (points > smallestPointSize && QFontMetricsF(font).horizontalAdvance(text) > width) {
        points = std::max(points - sizeStep, smallestPointSize);
        font.setPointSizeF(points);
    }
    return {font, QFontMetrics(font).elidedText(text, Qt::ElideRight, width)};
}

KeyView::FittedText KeyView::shownText() const {
    return fitText(text_, capFont(), capWidth(text_) - 2 * textInset);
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
    const QRectF cap(shadowMargin, shadowMargin, width() - 2 * shadowMargin, size);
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
