#include "ui/settings/models/DisclosureGroup.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

DisclosureGroup::DisclosureGroup(QWidget* parent)
    : QWidget(parent), header_(makeOwned<QToolButton>(this)), content_(makeOwned<QWidget>(this)) {
    auto* column = makeOwned<QVBoxLayout>(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_->setAutoRaise(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setFont(ViewKitStyle::subheadlineFont());
    header_->setCursor(Qt::PointingHandCursor);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setStyleSheet("QToolButton { border: none; text-align: left; padding: 2px 0px; }");
    QPalette palette = header_->palette();
    palette.setColor(QPalette::ButtonText, ViewKitStyle::secondaryText());
    header_->setPalette(palette);
    column->addWidget(header_);
    contentLayout_ = makeOwned<QVBoxLayout>(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(content_);
    content_->hide();
    connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
}

void DisclosureGroup::setLabel(Symbol symbol, const QString& text) {
    text_ = text;
    header_->setIcon(SymbolIcons::icon(symbol, ViewKitStyle::secondaryText()));
    refreshHeader();
}

void DisclosureGroup::refreshHeader() {
    // The chevron points down while the group is open.
    header_->setText((expanded_ ? QStringLiteral("▾  ") : QStringLiteral("▸  ")) + text_);
}

QString DisclosureGroup::label() const {
    return text_;
}

void DisclosureGroup::setExpanded(bool expanded) {
    if (expanded == expanded_) {
        return;
    }
    expanded_ = expanded;
    content_->setVisible(expanded);
    refreshHeader();
}

}  // namespace dictova
