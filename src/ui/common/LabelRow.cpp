#include "ui/common/LabelRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"

namespace dictova {

LabelRow::LabelRow(Symbol symbol, const QString& title, QWidget* control, QWidget* parent)
    : QWidget(parent), symbol_(symbol), control_(control) {
    layOut(&title);
}

LabelRow::LabelRow(Symbol symbol, QWidget* control, QWidget* parent)
    : QWidget(parent), symbol_(symbol), control_(control) {
    layOut(nullptr);
}

void LabelRow::layOut(const QString* title) {
    auto* layout = makeOwned<QHBoxLayout>(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(8);
    icon_ = makeOwned<QLabel>(this);
    icon_->setFixedSize(iconSize + 4, iconSize + 4);
    icon_->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon_);
    if (title != nullptr) {
        title_ = makeOwned<QLabel>(*title, this);
        title_->setWordWrap(true);
        layout->addWidget(title_, 1);
    }
    if (control_ != nullptr) {
        control_->setParent(this);
        // A plain title takes the spare width and keeps the control at the trailing edge; a
        // control that carries its own title takes the width itself.
        if (title_ != nullptr) {
            layout->addWidget(control_, 0, Qt::AlignRight | Qt::AlignVCenter);
        } else {
            layout->addWidget(control_, 1);
        }
    }
    refreshIcon();
}

void LabelRow::setTitle(const QString& title) {
    if (title_ != nullptr) {
        title_->setText(title);
    }
}

QString LabelRow::title() const {
    return title_ != nullptr ? title_->text() : QString();
}

void LabelRow::setSymbol(Symbol symbol) {
    symbol_ = symbol;
    refreshIcon();
}

void LabelRow::changeEvent(QEvent* event) {
    // The untinted icon follows the text colour of the theme.
    if (event->type() == QEvent::PaletteChange) {
        refreshIcon();
    }
    QWidget::changeEvent(event);
}

void LabelRow::refreshIcon() {
    icon_->setPixmap(SymbolIcons::icon(symbol_).pixmap(iconSize, iconSize));
}

QWidget* titleAndControls(QLabel*& title, std::initializer_list<QWidget*> controls) {
    auto* row = makeOwned<QWidget>();
    auto* layout = makeOwned<QHBoxLayout>(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // A long title wraps rather than pushing the controls past the row's end.
    title = makeOwned<QLabel>(row);
    title->setWordWrap(true);
    layout->addWidget(title, 1);
    for (QWidget* control : controls) {
        control->setParent(row);
        layout->addWidget(control);
    }
    return row;
}

}  // namespace dictova
