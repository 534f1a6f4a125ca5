/*
 * Draws a rounded outline over a widget and animates its width when the highlight flag changes.
 * The animation only supplies elapsed seconds; the timeline turns them into a width, and
 * setLineWidth() stores it and asks for a repaint. An event filter on the target keeps the overlay
 * at its size and on top.
 */
#include "ui/common/HighlightOutline.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/common/ReduceMotion.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

HighlightOutline::HighlightOutline(QWidget* target) : QWidget(target), target_(target) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(target->rect());
    target->installEventFilter(this);
    raise();

    animation_.setStartValue(0.0);
    animation_.setEndValue(HighlightTimeline::totalSeconds);
    // The animated value is the time in seconds, so 1.5 seconds run over 1500 milliseconds at an
    // even pace.
    animation_.setDuration(static_cast<int>(HighlightTimeline::totalSeconds * 1000));
    animation_.setEasingCurve(QEasingCurve::Linear);  // the timeline eases each leg
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& seconds) {
        setLineWidth(timeline_.valueAt(seconds.toDouble()));
    });
    connect(&animation_, &QAbstractAnimation::finished, this,
            [this] { setLineWidth(timeline_.to()); });
}

void HighlightOutline::setHighlighted(bool highlighted) {
    const double target = highlighted ? highlightedWidth : 0.0;
    // The first state, and every state under reduced motion, is shown as it is: no blinking.
    if (!highlighted_ || ReduceMotion::isOn()) {
        highlighted_ = highlighted;
        animation_.stop();
        setLineWidth(target);
        return;
    }
    // Setting the same state again leaves a running blink alone instead of restarting it.
    if (*highlighted_ == highlighted) {
        return;
    }
    highlighted_ = highlighted;
    animation_.stop();
    // Starts from the width now on screen, so a change in the middle of a blink goes on from there
    // without a jump.
    timeline_ = HighlightTimeline(lineWidth_, target);
    animation_.start();
}

void HighlightOutline::setLineWidth(double width) {
    if (width == lineWidth_) {
        return;
    }
    lineWidth_ = width;
    update();
}

bool HighlightOutline::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        setGeometry(target_->rect());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void HighlightOutline::paintEvent(QPaintEvent*) {
    if (lineWidth_ <= 0.0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path, so a 3 point line moves in by 1.5 to keep its outer edge
    // inside the widget.
    const double inset = lineWidth_ / 2.0;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius,
                           cornerRadius);
    QPen pen(ViewKitStyle::accent(), lineWidth_);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawPath(outline);
}

}  // namespace dictova
