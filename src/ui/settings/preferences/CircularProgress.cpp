/*
 * Paints a ring that fills clockwise from the top; the setters store a value and a tint and
 * request a repaint, and paintEvent draws from both.
 */
#include "ui/settings/preferences/CircularProgress.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/common/ViewKitStyle.h"

namespace dictova {

CircularProgress::CircularProgress(QWidget* parent) : QWidget(parent), tint_(ViewKitStyle::blue()) {
    setFixedSize(16, 16);
}

void CircularProgress::setValue(double fraction) {
    // NaN and both infinities become 0, so positive infinity shows an empty ring, not a full one.
    value_ = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    update();
}

void CircularProgress::setTint(const QColor& tint) {
    tint_ = tint;
    update();
}

void CircularProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double line = 2.5;
    // Inset by half the pen width, 1.25, to keep the stroke inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    painter.setPen(QPen(ViewKitStyle::withOpacity(tint_, 0.2), line));
    painter.drawEllipse(ring);
    QPen done(tint_, line);
    done.setCapStyle(Qt::RoundCap);
    painter.setPen(done);
    // Qt's angles are in 1/16 degree, counter-clockwise from three o'clock.
    painter.drawArc(ring, 90 * 16, -static_cast<int>(std::lround(value_ * 360 * 16)));
}

}  // namespace dictova
