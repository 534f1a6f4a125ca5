/*
 * Stacks a title, a card and a caption in one column, and puts the rows into the card's own
 * layout. The title and the caption start hidden and show only while they have text, so an empty
 * one takes no room. The row count decides where separators go.
 */
#include "ui/common/FormSection.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/common/Card.h"
#include "ui/common/HeadingLabel.h"
#include "ui/common/Owned.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

FormSection::FormSection(QWidget* parent) : QWidget(parent) {
    auto* layout = makeOwned<QVBoxLayout>(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    title_ = makeOwned<HeadingLabel>(QString(), this);
    title_->setFont(ViewKitStyle::headlineFont());
    title_->setVisible(false);
    layout->addWidget(title_);

    auto* card = makeOwned<Card>(this);
    card->content()->setContentsMargins(12, 6, 12, 6);
    card->content()->setSpacing(0);
    body_ = card;
    bodyLayout_ = card->content();
    layout->addWidget(card);

    footer_ = makeOwned<QLabel>(this);
    ViewKitStyle::makeCaption(footer_);
    footer_->setVisible(false);
    layout->addWidget(footer_);
}

void FormSection::setTitle(const QString& title) {
    title_->setText(title);
    title_->setVisible(!title.isEmpty());
}

void FormSection::setFooter(const QString& footer) {
    footer_->setText(footer);
    footer_->setVisible(!footer.isEmpty());
}

QString FormSection::title() const {
    return title_->text();
}
QString FormSection::footer() const {
    return footer_->text();
}

void FormSection::addRow(QWidget* row) {
    // The separator goes in ahead of each row but the first, so three rows get two lines and none
    // trails the last row.
    if (rows_ > 0) {
        auto* separator = makeOwned<QFrame>(body_);
        separator->setFixedHeight(1);
        // A plain frame paints no background of its own; without this the Window colour set below
        // would not show.
        separator->setAutoFillBackground(true);
        QPalette palette = separator->palette();
        palette.setColor(QPalette::Window, ViewKitStyle::tertiaryText().lighter(120));
        separator->setPalette(palette);
        bodyLayout_->addWidget(separator);
    }
    row->setParent(body_);
    bodyLayout_->addWidget(row);
    ++rows_;
}

}  // namespace dictova
