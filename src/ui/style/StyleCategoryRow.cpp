/*
 * Draws one selectable row from the content it is given and reports presses through onPress. The
 * constructor creates the fixed labels; render fills them, rebuilds the application icons and
 * remembers the selection for paintEvent. A press does not change the row itself: the highlight
 * moves only when the owner renders new content.
 */
#include "ui/style/StyleCategoryRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

StyleCategoryRow::StyleCategoryRow(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    auto* layout = makeOwned<QHBoxLayout>(this);
    layout->setContentsMargins(8, 6, 8, 6);
    symbol_ = makeOwned<QLabel>(this);
    // Wider than the 16 point symbol and fixed, so the titles of all rows start at the same place.
    symbol_->setFixedWidth(20);
    title_ = makeOwned<QLabel>(this);
    iconsLayout_ = makeOwned<QHBoxLayout>();
    iconsLayout_->setSpacing(-4);  // the icons overlap by four points
    iconsLayout_->setContentsMargins(4, 0, 0, 0);
    badge_ = makeOwned<QLabel>(this);
    badge_->setFont(ViewKitStyle::captionFont());
    chevron_ = makeOwned<QLabel>(this);
    chevron_->setPixmap(
        SymbolIcons::icon("chevron.right"_symbol, ViewKitStyle::secondaryText()).pixmap(12, 12));
    layout->addWidget(symbol_);
    layout->addWidget(title_);
    layout->addLayout(iconsLayout_);
    layout->addStretch(1);
    layout->addWidget(badge_);
    layout->addWidget(chevron_);
}

void StyleCategoryRow::render(const Content& content) {
    selected_ = content.isSelected;
    title_->setText(content.title);
    symbol_->setPixmap(content.symbol.pixmap(16, 16));
    // The old labels are hidden at once because deleteLater keeps them alive until control returns
    // to the event loop, and they would still be drawn until then.
    for (QLabel* icon : icons_) {
        iconsLayout_->removeWidget(icon);
        icon->hide();
        icon->deleteLater();
    }
    icons_.clear();
    for (const ResolvedApp& app : content.icons) {
        auto* icon = makeOwned<QLabel>(this);
        icon->setPixmap(roundedAppIcon(app.icon, 18));
        icon->setFixedSize(18, 18);
        icon->setToolTip(app.name);
        iconsLayout_->addWidget(icon);
        icons_.push_back(icon);
    }
    if (content.isCustom) {
        badge_->setText(localized("Custom"));
        const QColor orange = ViewKitStyle::orange();
        // The colour's name fills %1 for the text; its three channels fill the background, whose
        // alpha of 26 out of 255 is about a tenth.
        badge_->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,26); border-radius: 4px;"
                           " padding: 2px 6px; }")
                .arg(orange.name())
                .arg(orange.red())
                .arg(orange.green())
                .arg(orange.blue()));
    } else {
        badge_->setText(localized("Default"));
        badge_->setStyleSheet(QStringLiteral("QLabel { color: %1; padding: 2px 6px; }")
                                  .arg(ViewKitStyle::secondaryText().name()));
    }
    chevron_->setVisible(content.isSelected);
    // The highlight is painted by the row itself, so a changed selection needs a repaint.
    update();
}

QString StyleCategoryRow::badgeText() const {
    return badge_->text();
}

bool StyleCategoryRow::showsChevron() const {
    // Asks for the chevron's own flag; isVisible would also be false while the window is not
    // shown.
    return !chevron_->isHidden();
}

void StyleCategoryRow::paintEvent(QPaintEvent*) {
    if (!selected_) {
        return;
    }
    ViewKitStyle::fillRounded(*this, 6, ViewKitStyle::withOpacity(ViewKitStyle::accent(), 0.08));
}

void StyleCategoryRow::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the row cancels the press. onPress may be unset, and calling an empty
    // std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onPress) {
        onPress();
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace dictova
