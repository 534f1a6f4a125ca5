/*
 * Builds and paints a rounded card that reports a download. The constructor lays out the child
 * widgets once, and setContent then fills them and shows or hides the optional ones. The card, its
 * border and its shadow are painted by hand behind the children, with the style choosing the icon
 * and the colours. The stored content is kept because both the icon refresh and the painting read
 * the style from it later.
 */
#include "ui/settings/models/AutoDownloadBannerView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {

constexpr int iconPixels = 20;
// The bar counts in thousandths, which moves more smoothly than whole percents: a progress of
// 0.456 becomes 456.
constexpr int barSteps = 1000;

}  // namespace

AutoDownloadBannerView::AutoDownloadBannerView(QWidget* parent)
    : AutoDownloadBannerView(Content{}, parent) {}

AutoDownloadBannerView::AutoDownloadBannerView(Content content, QWidget* parent)
    : QWidget(parent),
      icon_(makeOwned<QLabel>(this)),
      title_(makeOwned<QLabel>(this)),
      subtitle_(makeOwned<QLabel>(this)),
      progress_(makeOwned<QProgressBar>(this)) {
    // The corners outside the rounded card and the margin under it must let the parent show
    // through.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = makeOwned<QHBoxLayout>(this);
    // The card takes the full width; its shadow falls below it, into the bottom margin.
    row->setContentsMargins(12, 12, 12, shadowMargin + 12);
    row->setSpacing(10);
    row->setAlignment(Qt::AlignTop);
    icon_->setFixedSize(iconPixels, iconPixels);
    row->addWidget(icon_, 0, Qt::AlignTop);

    auto* column = makeOwned<QVBoxLayout>();
    column->setSpacing(6);
    column->setContentsMargins(0, 0, 0, 0);
    QFont titleFont = font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    title_->setWordWrap(true);
    // Plain text keeps Qt from reading markup into a title or subtitle that happens to contain
    // tags.
    title_->setTextFormat(Qt::PlainText);
    QFont subtitleFont = font();
    subtitleFont.setPixelSize(11);
    subtitle_->setFont(subtitleFont);
    subtitle_->setWordWrap(true);
    subtitle_->setTextFormat(Qt::PlainText);
    progress_->setRange(0, barSteps);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    column->addWidget(progress_);
    row->addLayout(column, 1);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Comes last because it writes to the labels and the bar set up above.
    setContent(content);
}

void AutoDownloadBannerView::setContent(const Content& content) {
    content_ = content;
    title_->setText(content.title);
    // A hidden widget takes no room in the layout, so the card closes up when the subtitle or the
    // progress is absent.
    subtitle_->setVisible(content.subtitle.has_value());
    subtitle_->setText(content.subtitle.value_or(QString()));
    ViewKitStyle::setTextColour(subtitle_, ViewKitStyle::secondaryText());
    progress_->setVisible(content.progress.has_value());
    if (content.progress) {
        progress_->setValue(
            static_cast<int>(std::lround(clampedProgress(*content.progress) * barSteps)));
    }
    refreshIcon();
    update();
}

Symbol AutoDownloadBannerView::symbol(Style style) {
    return style == Style::info ? "arrow.down.circle.fill"_symbol
                                : "exclamationmark.triangle.fill"_symbol;
}

QColor AutoDownloadBannerView::iconColour(Style style) {
    return style == Style::info ? ViewKitStyle::accent() : ViewKitStyle::red();
}

QColor AutoDownloadBannerView::borderColour(Style style) {
    return style == Style::info ? ViewKitStyle::withOpacity(ViewKitStyle::accent(), 0.25)
                                : ViewKitStyle::withOpacity(ViewKitStyle::red(), 0.4);
}

double AutoDownloadBannerView::clampedProgress(double progress) {
    // NaN needs its own test: std::clamp would hand it back unchanged, and rounding it to an
    // integer has no defined value.
    if (std::isnan(progress)) {
        return 0.0;
    }
    return std::clamp(progress, 0.0, 1.0);
}

void AutoDownloadBannerView::refreshIcon() {
    icon_->setPixmap(SymbolIcons::icon(symbol(content_.style), iconColour(content_.style))
                         .pixmap(iconPixels, iconPixels));
}

void AutoDownloadBannerView::changeEvent(QEvent* event) {
    // The icon's colour is baked into its pixmap, so a new palette needs a new pixmap. The border
    // is looked up again at each paint.
    if (event->type() == QEvent::PaletteChange) {
        refreshIcon();
    }
    QWidget::changeEvent(event);
}

void AutoDownloadBannerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel border on whole pixels, so it stays sharp and is
    // not cut off at the widget's edge.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -shadowMargin - 0.5);
    // A soft shadow 4 points down: rings of falling opacity under the card.
    for (int ring = shadowMargin / 2; ring >= 1; --ring) {
        QPainterPath shadow;
        // Rings grow up and down but not sideways, since the card already fills the width. The
        // largest ends 4 + 4 points below the card, just inside the 8-point margin.
        shadow.addRoundedRect(card.translated(0, 4).adjusted(0, -ring, 0, ring),
                              cornerRadius + ring, cornerRadius + ring);
        // Inner rings weigh more: ring 1 gets 0.8 and ring 4 gets 0.2, which gives alphas of 6 and
        // 1. The rings overlap, so the shadow is darkest next to the card.
        const double weight = 1.0 - static_cast<double>(ring) / (shadowMargin / 2 + 1);
        painter.fillPath(shadow, QColor(0, 0, 0, static_cast<int>(255 * 0.12 * weight / 4)));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    // The window's background, lifted slightly, stands for the translucent material.
    QColor material = palette().color(QPalette::Window).lighter(104);
    material.setAlphaF(0.96f);
    // Filled after the shadow so that the card covers the part of the rings lying beneath it.
    painter.fillPath(shape, material);
    painter.setPen(QPen(borderColour(content_.style), 1.0));
    painter.drawPath(shape);
}

}  // namespace dictova
