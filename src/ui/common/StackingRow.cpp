/*
 * Switches one box layout between horizontal and vertical as the row's width changes. Each resize
 * passes the new width to arrange(), which compares it with the width the parts need side by side.
 */
#include "ui/common/StackingRow.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include <algorithm>

#include "ui/common/Owned.h"

namespace dictova {

StackingRow::StackingRow(QWidget* parent) : QWidget(parent) {
    layout_ = makeOwned<QBoxLayout>(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
}

void StackingRow::addPart(QWidget* part, int stretch) {
    part->setParent(this);
    layout_->addWidget(part, stretch);
}

void StackingRow::setSpacing(int spacing) {
    layout_->setSpacing(spacing);
}

int StackingRow::spacing() const {
    return layout_->spacing();
}

int StackingRow::defaultSideBySideWidth() const {
    int width = 0;
    int shown = 0;
    for (int i = 0; i < layout_->count(); ++i) {
        QWidget* part = layout_->itemAt(i)->widget();
        // isHidden() rather than isVisible(), which is also false for parts whose window is not
        // shown yet.
        if (part != nullptr && !part->isHidden()) {
            width += part->sizeHint().width();
            ++shown;
        }
    }
    // Parts of 120 and 80 with spacing 10 need 210; with no parts, max() avoids a negative gap.
    return width + std::max(shown - 1, 0) * layout_->spacing();
}

// The layout's own minimum is the sum of the parts while side by side, which would keep the row
// from ever getting narrow enough to stack.
QSize StackingRow::minimumSizeHint() const {
    // Stacked, the row is as narrow as its widest part can be.
    int width = 0;
    for (int i = 0; i < layout_->count(); ++i) {
        QWidget* part = layout_->itemAt(i)->widget();
        if (part != nullptr && !part->isHidden()) {
            width = std::max(width, part->minimumSizeHint().width());
        }
    }
    return {width, QWidget::minimumSizeHint().height()};
}

void StackingRow::resizeEvent(QResizeEvent* event) {
    arrange(event->size().width());
    QWidget::resizeEvent(event);
}

void StackingRow::arrange(int width) {
    const int needed = sideBySideWidth ? sideBySideWidth() : defaultSideBySideWidth();
    const bool stack = width < needed;
    // Stopping here also ends the cycle in which updateGeometry() leads to another resize.
    if (stack == stacked_) {
        return;
    }
    stacked_ = stack;
    layout_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    updateGeometry();
}

}  // namespace dictova
