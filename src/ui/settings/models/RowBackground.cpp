/*
 * Draws a list row's background with the caller's painter and, through save() and restore(), gives
 * that painter back with its pen and render hints unchanged.
 */
#include "ui/settings/models/RowBackground.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/common/ViewKitStyle.h"

namespace dictova {

void paintRowBackground(QPainter& painter, const QRectF& bounds, bool selected) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke 1 wide is centred on the path. Bounds from 0 to 100 give a path from 0.5 to 99.5,
    // so the ring stays inside.
    const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(inner, 10, 10);
    painter.fillPath(shape, selected ? ViewKitStyle::withOpacity(ViewKitStyle::blue(), 0.08)
                                     : ViewKitStyle::controlBackground());
    painter.setPen(QPen(selected ? ViewKitStyle::withOpacity(ViewKitStyle::blue(), 0.35)
                                 : ViewKitStyle::withOpacity(QColor(Qt::gray), 0.18),
                        1.0));
    painter.drawPath(shape);
    painter.restore();
}

}  // namespace dictova
