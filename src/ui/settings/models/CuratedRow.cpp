/*
 * Builds the widgets of a model row, keeps them in step with a view model and turns clicks into
 * feature actions. The constructor creates the child widgets once. render() then stores the view
 * model in model_ and ends in refreshTexts(), which changeEvent() runs again when the language or
 * palette changes. A click changes neither the selection nor a download by itself: it goes out
 * through send_, and the row looks different only after a render() with new data. Whether the
 * languages popover is open is the row's own state, kept in showLanguages_.
 */
#include "ui/settings/models/CuratedRow.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

#include "ui/common/ElidingLabel.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/StackingRow.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/common/WrappingLabel.h"
#include "ui/settings/models/FormattedText.h"
#include "ui/settings/models/StarRatingView.h"

namespace dictova {

namespace {

// The status box is 24 pixels square and the pictures in it 18, which leaves the button 3 pixels
// around its icon. The radio mark uses the picture size too.
constexpr int statusSize = 24;
constexpr int symbolPixels = 18;

// The running download's share as a blue ring.
class ProgressRing : public QWidget {
  public:
    explicit ProgressRing(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }
    // Takes a share from 0 to 1 and stores it as given; values outside are limited only when
    // painting.
    void setValue(double value) {
        value_ = value;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of 2 leaves a 12 pixel ring in the 16 pixel widget. The pen is 2.5 wide and
        // reaches 1.25 beyond that line, so the stroke is not cut at the edge.
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(QPen(ViewKitStyle::withOpacity(ViewKitStyle::blue(), 0.2), 2.5));
        painter.drawEllipse(ring);
        painter.setPen(QPen(ViewKitStyle::blue(), 2.5, Qt::SolidLine, Qt::RoundCap));
        const double share = value_ < 0 ? 0 : (value_ > 1 ? 1 : value_);
        // Qt counts arc angles in sixteenths of a degree, from three o'clock and counterclockwise.
        // 90 * 16 therefore starts at the top and the minus sign runs clockwise: a share of 0.25
        // spans -1440, a quarter turn ending at three o'clock.
        painter.drawArc(ring, 90 * 16, -static_cast<int>(share * 360 * 16));
    }

  private:
    double value_ = 0;
};

// The model's name and its badge. Both go on one line when they fit side by side; otherwise
// the badge takes a line of its own under the name, so a long name beside a long badge is not
// cut to a few letters. A badge wider than the row wraps inside its pill, so the row is never
// wider than its longest badge word. The name ends in "…" only when it alone is wider than the
// row.
class NameAndBadge : public QWidget {
  public:
    // No layout manages the two labels: place() positions them by hand, and the size functions
    // below tell the parent's layout how much room that takes. The two must follow the same rule,
    // badgeBelow(), or the badge would be cut off or leave a gap.
    explicit NameAndBadge(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        name_ = makeOwned<ElidingLabel>(this);
        badge_ = makeOwned<WrappingLabel>(this);
        badge_->setTextFormat(Qt::PlainText);
        badge_->hide();
    }

    ElidingLabel* name() const { return name_; }
    QLabel* badge() const { return badge_; }

    // hasBadge_ is kept apart from the badge's visibility because isVisible() is also false while
    // a parent is hidden, and the row must be measured correctly before it is first shown.
    void setTexts(const QString& name, const std::optional<QString>& badge) {
        name_->setFullText(name);
        hasBadge_ = badge.has_value();
        badge_->setText(badge.value_or(QString()));
        badge_->setVisible(hasBadge_);
        relayout();
    }

    // After a change of the texts' fonts or the badge's style.
    void relayout() {
        // updateGeometry() makes the parent's layout ask for the sizes again. place() is still
        // needed, since no resize event comes when the new texts leave the widget's size as it
        // was.
        updateGeometry();
        place();
    }

    // An exact fit still counts as one line: a name of 120 and a badge of 60 need 186 with the
    // spacing, so the badge stays beside the name at 186 and moves below at 185.
    bool badgeBelow(int width) const {
        return hasBadge_ &&
               name_->sizeHint().width() + spacing + badge_->sizeHint().width() > width;
    }

    bool hasHeightForWidth() const override { return true; }
    // On two lines the heights add up, with the badge measured at its wrapped width. On one line
    // the taller of the two decides.
    int heightForWidth(int width) const override {
        const int nameHeight = name_->sizeHint().height();
        if (!hasBadge_) {
            return nameHeight;
        }
        return badgeBelow(width) ? nameHeight + lineSpacing + badgeSize(width).height()
                                 : std::max(nameHeight, badge_->sizeHint().height());
    }
    // The preferred width is that of the one-line form, so badgeBelow() is false for it and the
    // height is that of a single line.
    QSize sizeHint() const override {
        int width = name_->sizeHint().width();
        if (hasBadge_) {
            width += spacing + badge_->sizeHint().width();
        }
        return {width, heightForWidth(width)};
    }
    // The badge can go below the name, so the narrowest width is the larger of the two minimums
    // and not their sum. The height belongs to that narrow width.
    QSize minimumSizeHint() const override {
        int width = name_->minimumSizeHint().width();
        if (hasBadge_) {
            width = std::max(width, badge_->minimumSizeHint().width());
        }
        return {width, heightForWidth(width)};
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }

  private:
    static constexpr int spacing = 6;
    static constexpr int lineSpacing = 4;

    // The badge on a line of its own: on one line where the row has room, wrapped where not.
    QSize badgeSize(int width) const {
        // The height is asked for the width the badge will really get: a badge that wants 200 in a
        // row of 150 gets 150 and the height of its text wrapped there.
        const int badgeWidth = std::min(badge_->sizeHint().width(), width);
        return {badgeWidth, badge_->heightForWidth(badgeWidth)};
    }

    // Runs on each resize and from relayout(). The name gets no more than its hint, so spare width
    // stays empty on the right and the badge follows the name directly.
    void place() {
        const int width = this->width();
        const QSize name = name_->sizeHint();
        if (!hasBadge_) {
            name_->setGeometry(0, 0, std::min(name.width(), width), name.height());
            return;
        }
        if (badgeBelow(width)) {
            name_->setGeometry(0, 0, std::min(name.width(), width), name.height());
            badge_->setGeometry(QRect(QPoint(0, name.height() + lineSpacing), badgeSize(width)));
            return;
        }
        // Both fit here, so each gets its full hint, and the lower one is centred on the height of
        // the taller: 16 beside 20 starts at 2.
        const QSize badge = badge_->sizeHint();
        const int line = std::max(name.height(), badge.height());
        name_->setGeometry(0, (line - name.height()) / 2, name.width(), name.height());
        badge_->setGeometry(name.width() + spacing, (line - badge.height()) / 2, badge.width(),
                            badge.height());
    }

    ElidingLabel* name_;
    QLabel* badge_;
    bool hasBadge_ = false;
};

// Plain text keeps a message or a model's text that contains "<" from being read as markup.
// Without a valid colour the label keeps the one from its palette. The template argument lets a
// caller choose a label class such as WrappingLabel.
template <typename Label = QLabel>
Label* textLabel(QWidget* parent, const QFont& font, const QColor& colour = {}) {
    auto* label = makeOwned<Label>(parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    if (colour.isValid()) {
        ViewKitStyle::setTextColour(label, colour);
    }
    return label;
}

// The switch has no default, so a compiler can warn when a new menu item has no title; the return
// after it is only for values outside the enum.
QString menuTitle(CuratedMenuItem item) {
    switch (item) {
        case CuratedMenuItem::cancelDownload:
            return localized("Cancel Download");
        case CuratedMenuItem::showInFileManager:
            return localized("Show in Finder");
        case CuratedMenuItem::redownload:
            return localized("Re-download");
        case CuratedMenuItem::retryDownload:
            return localized("Retry Download");
        case CuratedMenuItem::remove:
            return localized("Delete");
    }
    return {};
}

}  // namespace

// Each widget pointer in the header lacks an initial value, so it has to be set here before
// render() uses it. Texts, icons and visibility wait for the first render().
CuratedRow::CuratedRow(Send send, QWidget* parent) : ListRow(parent), send_(std::move(send)) {
    setAttribute(Qt::WA_Hover);
    auto* row = makeOwned<QHBoxLayout>(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);

    radio_ = makeOwned<QLabel>(this);
    radio_->setFixedSize(symbolPixels, symbolPixels);
    row->addWidget(radio_, 0, Qt::AlignVCenter);

    auto* column = makeOwned<QVBoxLayout>();
    column->setSpacing(6);
    column->setContentsMargins(0, 0, 0, 0);

    // The fields in the header have general widget types because NameAndBadge and ProgressRing
    // exist only in this file. render() and refreshTexts() cast them back, which holds only while
    // these exact classes are created here.
    auto* nameLine = makeOwned<NameAndBadge>(this);
    nameLine_ = nameLine;
    name_ = nameLine->name();
    name_->setFont(ViewKitStyle::headlineFont());
    badge_ = nameLine->badge();
    QFont badgeFont = ViewKitStyle::caption2Font();
    badgeFont.setWeight(QFont::DemiBold);
    badge_->setFont(badgeFont);
    column->addWidget(nameLine_);

    // The two ratings side by side, or one above the other where their names are long.
    auto* ratings = makeOwned<StackingRow>(this);
    ratings->setSpacing(16);
    // The pointers come in by reference, so one lambda builds both groups and fills the fields.
    // The stretch keeps the stars and their name together at the left of the box.
    auto group = [ratings](StarRatingView*& stars, QLabel*& label) {
        auto* box = makeOwned<QWidget>();
        auto* line = makeOwned<QHBoxLayout>(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        stars = makeOwned<StarRatingView>(0, 5, box);
        label = textLabel(box, ViewKitStyle::caption2Font(), ViewKitStyle::secondaryText());
        line->addWidget(stars, 0, Qt::AlignVCenter);
        line->addWidget(label, 0, Qt::AlignVCenter);
        line->addStretch(1);
        ratings->addPart(box);
    };
    group(accuracyStars_, accuracyLabel_);
    group(speedStars_, speedLabel_);
    column->addWidget(ratings);

    subtitleLine_ = makeOwned<QWidget>(this);
    auto* subtitleRow = makeOwned<QHBoxLayout>(subtitleLine_);
    subtitleRow->setContentsMargins(0, 0, 0, 0);
    subtitleRow->setSpacing(4);
    subtitle_ = textLabel<WrappingLabel>(subtitleLine_, ViewKitStyle::caption2Font(),
                                         ViewKitStyle::secondaryText());
    infoButton_ = makeOwned<QToolButton>(subtitleLine_);
    infoButton_->setAutoRaise(true);
    infoButton_->setCursor(Qt::PointingHandCursor);
    infoButton_->setIconSize(QSize(12, 12));
    infoButton_->setStyleSheet("QToolButton { border: none; padding: 0px; }");
    subtitleRow->addWidget(subtitle_);
    subtitleRow->addWidget(infoButton_, 0, Qt::AlignBottom);
    subtitleRow->addStretch(1);
    column->addWidget(subtitleLine_);
    // The button toggles from the flag, so the flag has to be right even when the popover was
    // closed in another way; eventFilter() sees to that.
    connect(infoButton_, &QToolButton::clicked, this,
            [this] { setShowLanguages(!showLanguages_); });

    // Wrapped where the language's words are long, so the warning does not widen the row.
    missing_ = textLabel<WrappingLabel>(this, ViewKitStyle::caption2Font(), ViewKitStyle::orange());
    column->addWidget(missing_);
    error_ = textLabel(this, ViewKitStyle::caption2Font(), ViewKitStyle::red());
    error_->setWordWrap(true);
    // At most two lines of the message.
    error_->setMaximumHeight(QFontMetrics(error_->font()).lineSpacing() * 2);
    column->addWidget(error_);
    // The column takes the spare width, which pushes the storage size and the status area to the
    // right edge.
    row->addLayout(column, 1);

    row->addSpacing(12);
    storage_ = textLabel(this, ViewKitStyle::subheadlineFont(), ViewKitStyle::secondaryText());
    // A fixed width keeps the sizes of different rows in one column, whatever their text.
    storage_->setFixedWidth(72);
    storage_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(storage_, 0, Qt::AlignVCenter);

    // The ring, the icon and the button share one box of fixed size. render() shows exactly one of
    // them, so the row does not shift when the status changes.
    auto* status = makeOwned<QWidget>(this);
    status->setFixedSize(statusSize, statusSize);
    auto* statusLayout = makeOwned<QHBoxLayout>(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setAlignment(Qt::AlignCenter);
    ring_ = makeOwned<ProgressRing>(status);
    statusIcon_ = makeOwned<QLabel>(status);
    statusIcon_->setFixedSize(symbolPixels, symbolPixels);
    statusButton_ = makeOwned<QToolButton>(status);
    statusButton_->setAutoRaise(true);
    statusButton_->setFixedSize(statusSize, statusSize);
    statusButton_->setIconSize(QSize(symbolPixels, symbolPixels));
    statusButton_->setCursor(Qt::PointingHandCursor);
    statusLayout->addWidget(ring_);
    statusLayout->addWidget(statusIcon_);
    statusLayout->addWidget(statusButton_);
    // The download and the repair button both choose this model and download it.
    connect(statusButton_, &QToolButton::clicked, this,
            [this] { sendAll(CuratedListPresenter::downloadActions(model_.internalName)); });
    row->addWidget(status, 0, Qt::AlignVCenter);

    // As a popup it is a window of its own and can reach beyond the row, while the row remains its
    // parent and takes it along when destroyed.
    popover_ = makeOwned<QFrame>(this, Qt::Popup);
    popover_->setFrameShape(QFrame::StyledPanel);
    popover_->setFixedWidth(280);
    auto* popoverColumn = makeOwned<QVBoxLayout>(popover_);
    popoverColumn->setContentsMargins(12, 12, 12, 12);
    popoverColumn->setSpacing(4);
    popoverTitle_ = textLabel(popover_, ViewKitStyle::headlineFont());
    popoverLanguages_ =
        textLabel(popover_, ViewKitStyle::captionFont(), ViewKitStyle::secondaryText());
    popoverLanguages_->setWordWrap(true);
    popoverColumn->addWidget(popoverTitle_);
    popoverTitle_->setContentsMargins(0, 0, 0, 2);
    popoverColumn->addWidget(popoverLanguages_);
    // A click elsewhere closes the popup; the row's flag follows.
    popover_->installEventFilter(this);
    popover_->hide();
}

// Can be called as often as the state changes: a model equal to the last one ends early and leaves
// the widgets untouched. The first call goes through even when the model equals a default one,
// because nothing has been filled in yet.
void CuratedRow::render(const CuratedRowViewModel& model) {
    const bool changed = !rendered_ || !(model == model_);
    model_ = model;
    rendered_ = true;
    if (!changed) {
        return;
    }
    // The padding is part of the badge's size hint, so the style has to be set before
    // refreshTexts(), whose setTexts() measures the badge.
    badge_->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; "
                                         "border-radius: 4px; padding: 2px 6px; }")
                              .arg(ViewKitStyle::accent().name()));
    accuracyStars_->setRating(model.accuracyStars, 5);
    speedStars_->setRating(model.speedStars, 5);
    subtitleLine_->setVisible(model.subtitle.has_value());
    infoButton_->setVisible(model.supportedLanguages.has_value());
    popoverLanguages_->setText(model.supportedLanguages ? model.supportedLanguages->join(", ")
                                                        : QString());
    // A popover left open would have nothing to list. model_ is already the new one here.
    if (!model.supportedLanguages) {
        setShowLanguages(false);
    }
    missing_->setVisible(model.showsMissingFiles);
    error_->setVisible(model.error.has_value());
    error_->setText(model.error.value_or(QString()));

    ring_->setVisible(model.status == CuratedRowStatus::downloading);
    static_cast<ProgressRing*>(ring_)->setValue(model.progress);
    statusIcon_->setVisible(model.status == CuratedRowStatus::failed ||
                            model.status == CuratedRowStatus::downloaded);
    statusButton_->setVisible(model.status == CuratedRowStatus::repair ||
                              model.status == CuratedRowStatus::download);
    refreshTexts();
    update();
}

// Holds what depends on the language or the palette, so that changeEvent() can redo it from model_
// without a new view model. Visibility is left to render().
void CuratedRow::refreshTexts() {
    const bool selected = model_.isSelected;
    radio_->setPixmap(
        SymbolIcons::icon(selected ? "largecircle.fill.circle"_symbol : "circle"_symbol,
                          selected ? ViewKitStyle::blue() : ViewKitStyle::secondaryText())
            .pixmap(symbolPixels, symbolPixels));
    // The catalogue's badge and description are interface texts; its sizes are written as
    // the interface language writes numbers.
    static_cast<NameAndBadge*>(nameLine_)->setTexts(
        model_.displayName,
        model_.badge ? std::optional<QString>(localized(*model_.badge)) : std::nullopt);
    subtitle_->setText(localized(model_.subtitle.value_or(QString())));
    storage_->setText(localizedSize(model_.storageSize));
    accuracyLabel_->setText(localized("Accuracy"));
    speedLabel_->setText(localized("Speed"));
    infoButton_->setIcon(SymbolIcons::icon("info.circle"_symbol, ViewKitStyle::blue()));
    missing_->setText(localized("Missing files — re-download to repair"));
    popoverTitle_->setText(localized("Supported Languages"));
    // Only the picture of the widget that render() shows for this status is set; the ring paints
    // itself.
    switch (model_.status) {
        case CuratedRowStatus::failed:
            statusIcon_->setPixmap(
                SymbolIcons::icon("xmark.circle.fill"_symbol, ViewKitStyle::red())
                    .pixmap(symbolPixels, symbolPixels));
            break;
        case CuratedRowStatus::downloaded:
            statusIcon_->setPixmap(
                SymbolIcons::icon("checkmark.circle.fill"_symbol, ViewKitStyle::green())
                    .pixmap(symbolPixels, symbolPixels));
            break;
        case CuratedRowStatus::repair:
            statusButton_->setIcon(
                SymbolIcons::icon("exclamationmark.triangle.fill"_symbol, ViewKitStyle::orange()));
            break;
        case CuratedRowStatus::download:
            statusButton_->setIcon(SymbolIcons::icon("arrow.down.circle"_symbol));
            break;
        case CuratedRowStatus::downloading:
            break;
    }
    // The same tip goes to all three widgets, as only the visible one can show it.
    const QString tip = statusToolTip();
    ring_->setToolTip(tip);
    statusIcon_->setToolTip(tip);
    statusButton_->setToolTip(tip);
}

QString CuratedRow::statusToolTip() const {
    switch (model_.status) {
        case CuratedRowStatus::downloading:
            // A percent of 42 turns the pattern "Downloading… %lld%%" into "Downloading… 42%": the
            // first place takes the number and "%%" gives one sign.
            return formattedText("Downloading… %lld%%", {QString::number(model_.percent)});
        case CuratedRowStatus::failed:
            // The label in the row shows at most two lines, so the tip is where a longer message
            // can be read in full.
            return model_.error.value_or(QString());
        case CuratedRowStatus::downloaded:
            return localized("Downloaded");
        case CuratedRowStatus::repair:
            return localized("Missing files — click to re-download");
        case CuratedRowStatus::download:
            return localized("Download");
    }
    return {};
}

void CuratedRow::fillContextMenu(QMenu& menu) const {
    for (const CuratedMenuItem item : model_.menu) {
        if (item == CuratedMenuItem::remove) {
            menu.addSeparator();
        }
        // The connection's context is the menu and not the row, so it ends with the menu. The
        // actions are worked out now, for the model shown when the menu is filled.
        QAction* action = menu.addAction(menuTitle(item));
        // Copies: the menu may outlive a re-render of the row.
        connect(
            action, &QAction::triggered, &menu,
            [send = send_, actions = CuratedListPresenter::menuActions(item, model_.internalName)] {
                for (const auto& each : actions) {
                    send(each);
                }
            });
    }
}

// A request to open without languages counts as a request to close, so it also closes an open
// popover.
void CuratedRow::setShowLanguages(bool show) {
    if (show && !model_.supportedLanguages) {
        show = false;
    }
    if (show == showLanguages_) {
        return;
    }
    // Set before the popover is shown or hidden. Hiding raises the event that eventFilter()
    // watches, which then only clears a flag that is already false.
    showLanguages_ = show;
    if (show) {
        // The wrapped languages' height at the popover's own width: adjustSize would measure
        // them at the label's wider hint and cut off their last lines.
        popover_->resize(popover_->width(), popover_->heightForWidth(popover_->width()));
        // Needs the final size, since the position is worked out from the popover's width and
        // height.
        placePopover();
        popover_->show();
    } else {
        popover_->hide();
    }
}

void CuratedRow::placePopover() {
    // Above the info button, pointing down at it.
    const QPoint anchor = infoButton_->mapToGlobal(QPoint(infoButton_->width() / 2, 0));
    // An anchor at 500, 300 and a popover of 280 by 100 give a top left corner at 360, 196:
    // centred on the button with a gap of 4.
    popover_->move(anchor.x() - popover_->width() / 2, anchor.y() - popover_->height() - 4);
}

// Sends in the given order. The list was built before the first send, so a render() in between
// does not change what follows.
void CuratedRow::sendAll(const std::vector<ModelDownloadFeature::Action>& actions) const {
    for (const auto& action : actions) {
        send_(action);
    }
}

bool CuratedRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popover_ && event->type() == QEvent::Hide) {
        // Writes the flag directly, since the popover is already going away and setShowLanguages()
        // would hide it again. The event is passed on, not swallowed.
        showLanguages_ = false;
    }
    return QWidget::eventFilter(watched, event);
}

void CuratedRow::clicked() {
    // The radio mark is not touched here; it follows when render() brings a model with isSelected
    // set.
    send_(ModelDownloadFeature::SelectModel{model_.internalName});
}

void CuratedRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) {
        // Such a change can arrive before the first render(), when model_ holds no data to show
        // yet.
        if (rendered_) {
            refreshTexts();
        }
    }
    QWidget::changeEvent(event);
}

}  // namespace dictova
