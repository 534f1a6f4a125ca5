/*
 * Keeps the full text apart from the shown one, which is cut again whenever the text or the size
 * changes.
 */
#include "ui/common/ElidingLabel.h"

#include <QFontMetrics>

namespace dictova {

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidingLabel::setFullText(const QString& text) {
    full_ = text;
    setToolTip(text);
    updateGeometry();
    elide();
}

// Measured on the full text: the shown one may already be cut, and its width would keep the label
// from growing back.
QSize ElidingLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(full_) + 2, QLabel::sizeHint().height()};
}

QSize ElidingLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("Wwww…")),
            QLabel::minimumSizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::elide() {
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
}

}  // namespace dictova
