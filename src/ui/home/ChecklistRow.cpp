/*
 * A checklist row built as one button out of three labels: mark, title and chevron. The
 * constructor lays them out, and render() fills them, restyling only when the done state changes
 * but setting the title each time. The button paints nothing but a hover or press tint behind the
 * labels.
 */
#include "ui/home/ChecklistRow.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/common/Owned.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/home/HomeStyle.h"

namespace dictova {

ChecklistRow::ChecklistRow(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves; the tint in paintEvent() depends
    // on that.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = makeOwned<QHBoxLayout>(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    mark_ = makeOwned<QLabel>(this);
    mark_->setFixedWidth(20);
    mark_->setAlignment(Qt::AlignCenter);
    title_ = makeOwned<QLabel>(this);
    chevron_ = makeOwned<QLabel>(this);
    HomeStyle::setSymbol(chevron_, "chevron.right"_symbol, 10, ViewKitStyle::tertiaryText());
    for (QLabel* label : {mark_, title_, chevron_}) {
        // Clicks go to the row, not to its parts.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    layout->addWidget(mark_);
    layout->addWidget(title_);
    layout->addStretch(1);
    layout->addWidget(chevron_);
}

void ChecklistRow::render(bool done, const QString& title) {
    // done_ starts as false, so without rendered_ a first call for an open step would look
    // unchanged and leave the mark without its circle.
    if (!rendered_ || done != done_) {
        rendered_ = true;
        done_ = done;
        HomeStyle::setSymbol(mark_, done ? "checkmark.circle.fill"_symbol : "circle"_symbol, 16,
                             done ? ViewKitStyle::green() : ViewKitStyle::secondaryText());
        // Both symbols get the same box, so the title does not shift when a step is ticked.
        mark_->setFixedSize(20, 16);
        QFont font = HomeStyle::calloutFont();
        font.setStrikeOut(done);
        title_->setFont(font);
        ViewKitStyle::setTextColour(
            title_, done ? ViewKitStyle::secondaryText() : palette().color(QPalette::WindowText));
        chevron_->setVisible(!done);
    }
    title_->setText(title);
    // The title is in a child label and the button has no text of its own, so assistive tools need
    // the name set here.
    setAccessibleName(title);
}

// The vertical size policy is fixed, so the height given here, the layout's, is the height of the
// row.
QSize ChecklistRow::sizeHint() const {
    return layout()->sizeHint();
}

QSize ChecklistRow::minimumSizeHint() const {
    return layout()->minimumSize();
}

void ChecklistRow::paintEvent(QPaintEvent*) {
    if (underMouse() || isDown()) {
        QPainter painter(this);
        // A pressed row gets the stronger tint even though the pointer is usually over it as well.
        painter.fillRect(rect(), ViewKitStyle::withOpacity(palette().color(QPalette::WindowText),
                                                           isDown() ? 0.08 : 0.04));
    }
}

}  // namespace dictova
