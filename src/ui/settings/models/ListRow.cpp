#include "ui/settings/models/ListRow.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/common/ViewKitStyle.h"

namespace dictova {

void ListRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool chosen = isChosen();
    const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(inner, 10, 10);
    painter.fillPath(shape, chosen ? ViewKitStyle::withOpacity(ViewKitStyle::blue(), 0.08)
                                   : ViewKitStyle::controlBackground());
    painter.setPen(QPen(chosen ? ViewKitStyle::withOpacity(ViewKitStyle::blue(), 0.35)
                               : ViewKitStyle::withOpacity(QColor(Qt::gray), 0.18),
                        1.0));
    painter.drawPath(shape);
}

void ListRow::mousePressEvent(QMouseEvent* event) {
    // Taking the press makes the release come here.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ListRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ListRow::contextMenuEvent(QContextMenuEvent* event) {
    // The menu is not the row's: a store change during the menu's event loop may delete the
    // row, and with it every child it owns. Nothing of the row is touched after exec.
    QMenu menu;
    fillContextMenu(menu);
    if (!menu.isEmpty()) {
        menu.exec(event->globalPos());
    }
    event->accept();
}

}  // namespace dictova
