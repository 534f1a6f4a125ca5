/*
 * Builds the system speech recognition screen once and fills it from the view model: an engine
 * badge, a loading row or the language list, an error line and a line about language slots.
 * render() sets texts, colours and visibility together, so the widgets keep no state of their own
 * that matters between renders. Each new appearance sends the feature's Task action, and the
 * resulting state comes back through render().
 */
#include "ui/settings/models/SystemASRConfigView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/settings/models/FormattedText.h"
#include "ui/settings/models/SystemLocaleListView.h"

namespace dictova {

namespace {

QColor tintColour(SystemASRConfigViewModel::Badge::Tint tint) {
    using Tint = SystemASRConfigViewModel::Badge::Tint;
    switch (tint) {
        case Tint::blue:
            return ViewKitStyle::blue();
        case Tint::orange:
            return ViewKitStyle::orange();
        case Tint::red:
            return ViewKitStyle::red();
    }
    // The switch covers each named tint; this return serves a value outside the enumeration and
    // gives the function a result on every path.
    return ViewKitStyle::red();
}

// Writes a colour in style sheet form, with the channels as integers from 0 to 255 and the alpha
// as a fraction from 0 to 1. Opaque pure red becomes "rgba(255,0,0,1)".
QString rgba(const QColor& colour) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF());
}

// A line of small text after an icon, laid out in `box` so that it shows and hides as one;
// the caller places the two in the returned row.
QHBoxLayout* captionLine(QWidget* box, QLabel*& icon, QLabel*& text) {
    auto* row = makeOwned<QHBoxLayout>(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // The labels are written through the reference parameters, so the caller's member pointers are
    // set by the time it adds them to the row.
    icon = makeOwned<QLabel>(box);
    text = makeOwned<QLabel>(box);
    text->setFont(ViewKitStyle::captionFont());
    return row;
}

}  // namespace

SystemASRConfigView::SystemASRConfigView(Store<SystemASRFeature> store, QWidget* parent)
    : StorePage(std::move(store), SystemASRPresenter::presentConfig, parent) {
    setMaximumWidth(maximumWidth);
    auto* column = makeOwned<QVBoxLayout>(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    badgeFrame_ = makeOwned<QFrame>(this);
    // The style sheet in render() selects this name. QLabel is itself a QFrame, so a plain QFrame
    // rule would also give the icon and the text inside a background and rounded corners.
    badgeFrame_->setObjectName("engineBadge");
    QHBoxLayout* badgeRow = captionLine(badgeFrame_, badgeIcon_, badge_);
    // Replaces the zero margins set by captionLine(), to give the tinted badge some padding around
    // its content.
    badgeRow->setContentsMargins(8, 4, 8, 4);
    badge_->setTextFormat(Qt::PlainText);
    badgeRow->addWidget(badgeIcon_, 0, Qt::AlignVCenter);
    badgeRow->addWidget(badge_, 0, Qt::AlignVCenter);
    column->addWidget(badgeFrame_, 0, Qt::AlignLeft);

    loading_ = makeOwned<QWidget>(this);
    auto* loadingRow = makeOwned<QHBoxLayout>(loading_);
    loadingRow->setContentsMargins(8, 8, 8, 8);
    auto* busy = makeOwned<QProgressBar>(loading_);
    // An empty range makes QProgressBar show a busy indicator instead of a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 6);
    auto* loadingText = makeOwned<QLabel>(loading_);
    // render() finds the label by this name and uses the result without a check, so the two names
    // must stay equal.
    loadingText->setObjectName("loadingText");
    ViewKitStyle::setTextColour(loadingText, ViewKitStyle::secondaryText());
    loadingRow->addStretch(1);
    loadingRow->addWidget(busy, 0, Qt::AlignVCenter);
    loadingRow->addWidget(loadingText);
    loadingRow->addStretch(1);
    column->addWidget(loading_);

    list_ = makeOwned<SystemLocaleListView>(this->store(), this);
    column->addWidget(list_);

    errorBox_ = makeOwned<QWidget>(this);
    QHBoxLayout* errorRow = captionLine(errorBox_, errorIcon_, error_);
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    ViewKitStyle::setTextColour(error_, ViewKitStyle::red());
    errorRow->addWidget(errorIcon_, 0, Qt::AlignTop);
    errorRow->addWidget(error_, 1);
    column->addWidget(errorBox_);

    slotsBox_ = makeOwned<QWidget>(this);
    QHBoxLayout* slotsRow = captionLine(slotsBox_, slotsIcon_, slots_);
    ViewKitStyle::setTextColour(slots_, ViewKitStyle::tertiaryText());
    slotsRow->addWidget(slotsIcon_, 0, Qt::AlignVCenter);
    slotsRow->addWidget(slots_, 0, Qt::AlignVCenter);
    slotsRow->addStretch(1);
    column->addWidget(slotsBox_);
    column->addStretch(1);

    // render() uses the widgets built above without checking their pointers, so this call must
    // stay behind them.
    start();
}

void SystemASRConfigView::render(const SystemASRConfigViewModel& model) {
    const QColor tint = tintColour(model.badge.tint);
    // The background takes the tint at 0.08 opacity, while the icon and the text take it at 0.8
    // and stay readable on it.
    badgeFrame_->setStyleSheet(
        QStringLiteral("QFrame#engineBadge { background: %1; border-radius: 6px; }")
            .arg(rgba(ViewKitStyle::withOpacity(tint, 0.08))));
    ViewKitStyle::setTextColour(badge_, ViewKitStyle::withOpacity(tint, 0.8));
    // Sizing the icon to the font's ascent keeps it in proportion to the badge text.
    const int iconPixels = QFontMetrics(badge_->font()).ascent();
    badgeIcon_->setPixmap(
        SymbolIcons::icon(model.badge.symbol, ViewKitStyle::withOpacity(tint, 0.8))
            .pixmap(iconPixels, iconPixels));
    badge_->setText(localized(model.badge.text));

    loading_->setVisible(model.showsLoading);
    loading_->findChild<QLabel*>("loadingText")->setText(localized("Loading languages…"));
    // The list and the loading row exclude each other, as both follow the same flag.
    list_->setVisible(!model.showsLoading);

    // Either cause opens the same box. When both are present, the slot limit decides the text.
    errorBox_->setVisible(model.error || model.slotLimit);
    errorIcon_->setPixmap(
        SymbolIcons::icon("exclamationmark.triangle.fill"_symbol, ViewKitStyle::red())
            .pixmap(12, 12));
    // The slot limit arrives as a number and is put into a translated message; another error is
    // shown as the model gives it.
    error_->setText(model.slotLimit ? formattedText(SystemASRFeature::slotLimitMessage,
                                                    {QString::number(*model.slotLimit)})
                                    : model.error.value_or(QString()));

    slotsBox_->setVisible(model.languageSlots.has_value());
    slotsIcon_->setPixmap(
        SymbolIcons::icon("archivebox"_symbol, ViewKitStyle::tertiaryText()).pixmap(11, 11));
    // The arguments go in as reserved, then maximum: 2 and 5 read "2 of 5 language slots used" in
    // English. Without slot figures the line is hidden and its old text stays unseen.
    if (model.languageSlots) {
        slots_->setText(formattedText("%lld of %lld language slots used",
                                      {QString::number(model.languageSlots->reserved),
                                       QString::number(model.languageSlots->maximum)}));
    }
}

void SystemASRConfigView::showEvent(QShowEvent* event) {
    StorePage::showEvent(event);
    // Each appearance reloads the language list.
    if (!event->spontaneous()) {
        // Spontaneous show events come from the window system, for instance when a minimised
        // window is restored, and do not count as an appearance.
        send(SystemASRFeature::Task{});
    }
}

}  // namespace dictova
