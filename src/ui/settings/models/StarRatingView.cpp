/*
 * Draws a rating as a row of dots whose number and fill come from two stored integers. Painting
 * and dots() share one rule for which dots are filled, and the size hint follows from the maximum
 * alone.
 */
#include "ui/settings/models/StarRatingView.h"

#include <QPainter>

#include <algorithm>

#include "ui/common/ViewKitStyle.h"

namespace dictova {

StarRatingView::StarRatingView(int filled, int max, QWidget* parent)
    : QWidget(parent), filled_(filled), max_(max) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StarRatingView::setRating(int filled, int max) {
    if (filled == filled_ && max == max_) {
        return;
    }
    filled_ = filled;
    max_ = max;
    // A new maximum changes sizeHint(), and under the fixed size policy the layout must ask for it
    // again.
    updateGeometry();
    update();
}

// Out-of-range input needs no check: 7 of 5 gives five filled dots, a negative rating gives none
// filled, and a maximum of zero or less gives an empty vector.
std::vector<bool> StarRatingView::dots(int filled, int max) {
    std::vector<bool> result;
    for (int i = 0; i < max; ++i) {
        result.push_back(i < filled);
    }
    return result;
}

QSize StarRatingView::sizeHint() const {
    const int count = std::max(max_, 0);
    // Five dots take 5 * 7 + 4 * 3 = 47 by 9. The zero case is separate because the formula would
    // give a width of -3.
    return {count == 0 ? 0 : count * dotSize + (count - 1) * spacing, dotSize + 2};
}

void StarRatingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double top = (height() - dotSize) / 2.0;
    const auto states = dots(filled_, max_);
    for (std::size_t i = 0; i < states.size(); ++i) {
        // The half-pixel inset leaves room for the 1-wide ring of an unfilled dot within its 7 by
        // 7 cell. The third dot starts at 2 * 10 + 0.5 = 20.5.
        const QRectF dot(static_cast<double>(i) * (dotSize + spacing) + 0.5, top + 0.5,
                         dotSize - 1.0, dotSize - 1.0);
        if (states[i]) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ViewKitStyle::blue());
        } else {
            painter.setPen(QPen(ViewKitStyle::withOpacity(QColor(Qt::gray), 0.5), 1.0));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawEllipse(dot);
    }
}

}  // namespace dictova
