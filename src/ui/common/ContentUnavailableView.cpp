/*
 * Stacks symbol, title, description and actions in one column and lets them be changed later. The
 * constructor creates the labels first and then calls its own setters for the symbol and the
 * description, so first values and later changes take the same path.
 */
#include "ui/common/ContentUnavailableView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

ContentUnavailableView::ContentUnavailableView(Symbol symbol, const QString& title,
                                               const QString& description, QWidget* parent)
    : QWidget(parent) {
    auto* layout = makeOwned<QVBoxLayout>(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    // This stretch and the equal one at the end share the spare height, which centres the column.
    layout->addStretch(1);

    symbol_ = makeOwned<QLabel>(this);
    symbol_->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol_);

    title_ = makeOwned<QLabel>(title, this);
    title_->setFont(ViewKitStyle::titleFont());
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    layout->addWidget(title_);

    // Created without text, as setDescription sets the text and the visibility together.
    description_ = makeOwned<QLabel>(this);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    ViewKitStyle::setTextColour(description_, ViewKitStyle::secondaryText());
    layout->addWidget(description_);

    actions_ = makeOwned<QVBoxLayout>();
    actions_->setSpacing(6);
    layout->addLayout(actions_);
    layout->addStretch(1);

    setSymbol(symbol);
    setDescription(description);
}

void ContentUnavailableView::setSymbol(Symbol symbol) {
    symbol_->setPixmap(
        SymbolIcons::fallbackPixmap(symbol.name, symbolSize, ViewKitStyle::secondaryText()));
}

void ContentUnavailableView::setTitle(const QString& title) {
    title_->setText(title);
}

void ContentUnavailableView::setDescription(const QString& description) {
    description_->setText(description);
    // A hidden label takes no room in the layout, so an empty description leaves no gap above the
    // actions.
    description_->setVisible(!description.isEmpty());
}

QString ContentUnavailableView::title() const {
    return title_->text();
}
QString ContentUnavailableView::description() const {
    return description_->text();
}

void ContentUnavailableView::addAction(QWidget* action) {
    // As its parent, the view deletes the action along with itself. Actions stack in the order
    // they are added, each centred at its own width instead of stretched.
    action->setParent(this);
    actions_->addWidget(action, 0, Qt::AlignHCenter);
}

}  // namespace dictova
