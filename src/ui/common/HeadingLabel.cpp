#include "ui/common/HeadingLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace dictova {

HeadingLabel::HeadingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

HeadingLabel::Reach HeadingLabel::reach() const {
    const QFontMetrics metrics(font());
    const QRect ink = metrics.tightBoundingRect(text());
    return {std::max(metrics.ascent(), -ink.top()), std::max(metrics.descent(), ink.bottom() + 1)};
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
    // The line box starts where the font's ascent puts the baseline just below the
    // highest mark; the marks are drawn in the room above it, which the line box itself
    // would clip away.
    const int ascent = QFontMetrics(font()).ascent();
    QRect line = room;
    line.setTop(room.top() + (room.height() - shown.above - shown.below) / 2 + shown.above -
                ascent);
    style()->drawItemText(
        &painter, line, (alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextDontClip,
        palette(), isEnabled(), text(), foregroundRole());
}

}  // namespace dictova
