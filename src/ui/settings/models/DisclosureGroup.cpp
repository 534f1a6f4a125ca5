/*
 * Folds and unfolds a content area below a clickable header. The header is a button without text
 * of its own; three labels in a layout on top of it draw the chevron, the symbol and the text. A
 * click goes through setExpanded(), the same way as a call from outside, so expanded_, the
 * content's visibility and the chevron change together. Content can be added while the group is
 * closed, since its layout exists from the start.
 */
#include "ui/settings/models/DisclosureGroup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {

constexpr int symbolPixels = 14;

QLabel* headerPart(QWidget* parent) {
    auto* label = makeOwned<QLabel>(parent);
    // Clicks go to the header button underneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFont(ViewKitStyle::subheadlineFont());
    ViewKitStyle::setTextColour(label, ViewKitStyle::secondaryText());
    return label;
}

}  // namespace

DisclosureGroup::DisclosureGroup(QWidget* parent)
    : QWidget(parent), header_(makeOwned<QPushButton>(this)), content_(makeOwned<QWidget>(this)) {
    auto* column = makeOwned<QVBoxLayout>(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_->setFlat(true);
    header_->setCursor(Qt::PointingHandCursor);
    const QColor secondary = ViewKitStyle::secondaryText();
    // The button's style sheet reaches its labels, so their colour is set there too.
    header_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"
                                          " QLabel { color: rgba(%1, %2, %3, %4); }")
                               .arg(secondary.red())
                               .arg(secondary.green())
                               .arg(secondary.blue())
                               .arg(secondary.alphaF()));
    auto* headerRow = makeOwned<QHBoxLayout>(header_);
    headerRow->setContentsMargins(2, 3, 2, 3);
    headerRow->setSpacing(6);
    chevron_ = headerPart(header_);
    // A fixed width keeps the symbol and text in place when the chevron changes.
    chevron_->setFixedWidth(10);
    symbol_ = headerPart(header_);
    symbol_->setFixedSize(symbolPixels, symbolPixels);
    text_ = headerPart(header_);
    headerRow->addWidget(chevron_);
    headerRow->addWidget(symbol_);
    headerRow->addWidget(text_);
    headerRow->addStretch(1);
    // A push button takes its size hint from its own text and icon, not from a layout inside it.
    // Without this minimum the labels could be cut off.
    header_->setMinimumHeight(headerRow->sizeHint().height());
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(header_);
    contentLayout_ = makeOwned<QVBoxLayout>(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content_);
    // Matches the initial false of expanded_. setExpanded(false) would return early here and leave
    // the content visible.
    content_->hide();
    refreshChevron();
    connect(header_, &QPushButton::clicked, this, [this] { setExpanded(!expanded_); });
}

// The symbol is drawn in the colour valid at the time of the call.
void DisclosureGroup::setLabel(Symbol symbol, const QString& text) {
    symbol_->setPixmap(SymbolIcons::icon(symbol, ViewKitStyle::secondaryText())
                           .pixmap(symbolPixels, symbolPixels));
    text_->setText(text);
    // The new text or symbol may be taller, so the minimum from the constructor is worked out
    // again.
    header_->setMinimumHeight(header_->layout()->sizeHint().height());
}

QString DisclosureGroup::label() const {
    return text_->text();
}

// Asking for the present state does nothing.
void DisclosureGroup::setExpanded(bool expanded) {
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    content_->setVisible(expanded);
    refreshChevron();
}

void DisclosureGroup::refreshChevron() {
    chevron_->setText(expanded_ ? QStringLiteral("▾") : QStringLiteral("▸"));
}

}  // namespace dictova
