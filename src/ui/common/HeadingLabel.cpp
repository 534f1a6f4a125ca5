#include "ui/common/HeadingLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace dictova {

HeadingLabel::HeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

HeadingLabel::Reach HeadingLabel::reach() const {
    const QFontMetrics metrics(font());
    // The outlines of the glyphs as drawn, each from the font that draws it: the font's own
    // metrics (tightBoundingRect) measure letters another font draws (Thai, Devanagari) by the
    // heading's font and miss their marks below the line.
    QPainterPath outline;
    outline.addText(QPointF(0, 0), font(), text());
    // Hinting and the antialiased edge draw up to a pixel beyond the outline.
    const QRectF ink = outline.boundingRect().adjusted(0, -1, 0, 1);
    return {std::max(metrics.ascent(), static_cast<int>(std::ceil(-ink.top()))),
            std::max(metrics.descent(), static_cast<int>(std::ceil(ink.bottom())))};
}

QSize HeadingLabel::sizeHint() const {
    const Reach shown = reach();
    const QMargins margins = contentsMargins();
    return {QLabel::sizeHint().width(),
            shown.above + shown.below + margins.top() + margins.bottom() + 2 * margin()};
}

QSize HeadingLabel::minimumSizeHint() const {
    return {QLabel::minimumSizeHint().width(), sizeHint().height()};
}

void HeadingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Reach shown = reach();
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // The baseline sits just below the highest mark, the ink's whole reach centred in the room.
    // The text is drawn at that baseline: a line box would put its baseline below the ascent
    // of the tallest font in the line, and letters another font draws (Thai, Devanagari) have
    // a taller one than the heading's, which would push their marks below the line out of the
    // label.
    const int baseline = room.top() + (room.height() - shown.above - shown.below) / 2 + shown.above;
    const int width = QFontMetrics(font()).horizontalAdvance(text());
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment());
    int left = room.left();
    if (horizontal & Qt::AlignRight) {
        left = room.right() + 1 - width;
    } else if (horizontal & Qt::AlignHCenter) {
        left = room.left() + (room.width() - width) / 2;
    }
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    painter.drawText(QPoint(left, baseline), text());
}

}  // namespace dictova
