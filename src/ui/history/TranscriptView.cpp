/*
 * Draws a transcript as a card and redraws it from a compared model. The constructor builds the
 * fixed widgets once; after that every change, be it new values, a copy press, the copy timer or a
 * language change, goes through refresh(), which presents a new model and calls render() only when
 * it differs from the one shown. The details block alone is created and destroyed as the row opens
 * and closes. An open block is held in detailsBlock_ and one that is sliding shut in folding_, so
 * both can exist for a moment, and dropFolding() ends the second.
 */
#include "ui/history/TranscriptView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "ui/common/ElidingLabel.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ReduceMotion.h"
#include "ui/common/SymbolIcons.h"
#include "ui/common/ViewKitStyle.h"
#include "ui/history/TranscriptDetailSections.h"

namespace dictova {

namespace {

// The secondary tint leaves the switch for the final return, which also gives a value outside the
// enum a colour.
QColor colourOf(RowTint tint) {
    switch (tint) {
        case RowTint::blue:
            return ViewKitStyle::blue();
        case RowTint::green:
            return ViewKitStyle::green();
        case RowTint::secondary:
            break;
    }
    return ViewKitStyle::secondaryText();
}

// A template so that the caller gets its own label type back: the constructor needs an
// ElidingLabel pointer for the application's name. Plain text keeps a name that contains angle
// brackets from being read as rich text.
template <class Label>
Label* footerStyle(Label* label) {
    label->setFont(ViewKitStyle::subheadlineFont());
    label->setTextFormat(Qt::PlainText);
    ViewKitStyle::setTextColour(label, ViewKitStyle::secondaryText());
    return label;
}

QLabel* footerText(const QString& text, QWidget* parent) {
    return footerStyle(makeOwned<QLabel>(text, parent));
}

QToolButton* footerButton(QWidget* parent, const char* name) {
    auto* button = makeOwned<QToolButton>(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIconSize(QSize(14, 14));
    // The button is reached with the Tab key, but a click does not take the keyboard focus.
    button->setFocusPolicy(Qt::TabFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void paintButton(QToolButton* button, const TranscriptRowButton& model) {
    const QColor colour = colourOf(model.tint);
    button->setIcon(SymbolIcons::icon(model.symbol, colour));
    button->setToolTip(localized(model.tooltip));
    // The same button moves between both forms, as the copy button does after each press, so each
    // branch sets the text and the style again. Without the clearing below, "Copied" would remain
    // as the button's text.
    if (model.caption != nullptr) {
        button->setText(localized(model.caption));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFont(ViewKitStyle::captionFont());
        ViewKitStyle::setTextColour(button, colour);
    } else {
        button->setText(QString());
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
}

// The lookup gives either a file path or an icon-theme name. An absolute path is loaded as a file;
// anything else is asked of the theme, and a name the theme lacks gets the question mark symbol.
QIcon applicationIcon(const QString& icon) {
    if (std::filesystem::path(icon.toStdString()).is_absolute()) {
        return QIcon(icon);
    }
    QIcon themed = QIcon::fromTheme(icon);
    return themed.isNull() ? SymbolIcons::icon("questionmark.app"_symbol) : themed;
}

}  // namespace

TranscriptView::TranscriptView(DisplayCalendar calendar, ApplicationLookup lookup,
                               Callbacks callbacks, QWidget* parent)
    : QFrame(parent),
      calendar_(std::move(calendar)),
      lookup_(std::move(lookup)),
      callbacks_(std::move(callbacks)) {
    setObjectName("transcriptRow");
    copyTimer_.setSingleShot(true);
    // The timeout changes no state itself. It presents again, and copyFeedback_ decides from the
    // clock whether the confirmation still shows.
    connect(&copyTimer_, &QTimer::timeout, this, [this] { refresh(); });

    layout_ = makeOwned<QVBoxLayout>(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    text_ = makeOwned<QLabel>(this);
    text_->setObjectName("transcriptText");
    // Without this, QLabel guesses the format, and a text that looks like markup would be shown
    // formatted instead of as it was stored.
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // 40 points stay free on the trailing side, then 12 all round.
    text_->setContentsMargins(12, 12, 12 + 40, 12);
    layout_->addWidget(text_);

    auto* line = makeOwned<QFrame>(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    ViewKitStyle::setTextColour(line,
                                ViewKitStyle::withOpacity(ViewKitStyle::secondaryText(), 0.3));
    layout_->addWidget(line);

    auto* footer = makeOwned<QWidget>(this);
    footer->setObjectName("footer");
    auto* footerLayout = makeOwned<QHBoxLayout>(footer);
    footerLayout->setContentsMargins(12, 6, 12, 6);
    // 20 for the content plus the 6 above and 6 below it from the layout's margins, 32 in all.
    footer->setMinimumHeight(20 + 12);

    auto* left = makeOwned<QHBoxLayout>();
    left->setSpacing(6);
    appIcon_ = makeOwned<QLabel>(footer);
    appIcon_->setObjectName("applicationIcon");
    appIcon_->setFixedSize(14, 14);
    // An application's name can be as long as the row: it gives way first, ending in "…".
    appName_ = footerStyle(makeOwned<ElidingLabel>(footer));
    appName_->setObjectName("applicationName");
    appSeparator_ = footerText(QStringLiteral("•"), footer);
    auto* clock = makeOwned<QLabel>(footer);
    clock->setObjectName("clock");
    clock->setPixmap(
        SymbolIcons::fallbackPixmap(("clock"_symbol).name, 14, ViewKitStyle::secondaryText()));
    day_ = footerText({}, footer);
    day_->setObjectName("day");
    time_ = footerText({}, footer);
    time_->setObjectName("time");
    duration_ = footerText({}, footer);
    duration_->setObjectName("duration");
    // The bullet after the application's name is a member because it is hidden together with the
    // application. The two bullets added further down stay, since day, time and duration are shown
    // for each transcript.
    for (QWidget* part :
         std::initializer_list<QWidget*>{appIcon_, appName_, appSeparator_, clock, day_}) {
        left->addWidget(part);
    }
    left->addWidget(footerText(QStringLiteral("•"), footer));
    left->addWidget(time_);
    left->addWidget(footerText(QStringLiteral("•"), footer));
    left->addWidget(duration_);
    footerLayout->addLayout(left);
    footerLayout->addStretch(1);

    auto* right = makeOwned<QHBoxLayout>();
    right->setSpacing(10);
    details_ = footerButton(footer, "details");
    copy_ = footerButton(footer, "copy");
    play_ = footerButton(footer, "play");
    delete_ = footerButton(footer, "delete");
    right->addWidget(details_);
    right->addWidget(copy_);
    right->addWidget(play_);
    right->addWidget(delete_);
    footerLayout->addLayout(right);
    layout_->addWidget(footer);

    // The press only reports. isExpanded_ changes when the owner answers with setTranscript(), so
    // without that answer the row stays as it is. Each callback may be left empty.
    connect(details_, &QToolButton::clicked, this, [this] {
        if (callbacks_.onToggleExpansion) {
            callbacks_.onToggleExpansion();
        }
    });
    connect(copy_, &QToolButton::clicked, this, [this] { copyPressed(); });
    connect(play_, &QToolButton::clicked, this, [this] {
        if (callbacks_.onPlay) {
            callbacks_.onPlay();
        }
    });
    connect(delete_, &QToolButton::clicked, this, [this] {
        if (callbacks_.onDelete) {
            callbacks_.onDelete();
        }
    });
}

// Keeps a copy of the transcript and flags, because the timer and a language change present again
// later without the caller.
void TranscriptView::setTranscript(const Transcript& transcript, bool isPlaying, bool isExpanded) {
    transcript_ = transcript;
    isPlaying_ = isPlaying;
    isExpanded_ = isExpanded;
    refresh();
}

void TranscriptView::refresh() {
    const auto now = CopyFeedback::Clock::now();
    TranscriptRowModel next = presentTranscriptRow(transcript_, isPlaying_, isExpanded_,
                                                   copyFeedback_.isShown(now), calendar_, lookup_);
    // An equal model leaves the widgets alone, so calling this often is cheap and does not disturb
    // the labels.
    if (shown_ && *shown_ == next) {
        return;
    }
    shown_ = std::move(next);
    render(*shown_);
}

void TranscriptView::copyPressed() {
    if (callbacks_.onCopy) {
        callbacks_.onCopy();
    }
    // Each press starts the confirmation over; the timer of an earlier press is replaced, so
    // only the newest press hides it.
    const auto now = CopyFeedback::Clock::now();
    copyFeedback_.press(now);
    // Dereferencing needs remaining() to hold a value, hence the same instant is passed to press()
    // and to it. The refresh comes last so that it already sees the new press.
    copyTimer_.start(*copyFeedback_.remaining(now));
    refresh();
}

void TranscriptView::render(const TranscriptRowModel& model) {
    text_->setText(model.text);
    const bool showsApplication = model.applicationIcon.has_value();
    appIcon_->setVisible(showsApplication);
    appSeparator_->setVisible(showsApplication);
    appName_->setVisible(showsApplication && model.applicationName.has_value());
    if (showsApplication) {
        appIcon_->setPixmap(applicationIcon(*model.applicationIcon).pixmap(14, 14));
        appName_->setFullText(model.applicationName.value_or(QString()));
    }
    day_->setText(model.day);
    time_->setText(model.time);
    duration_->setText(model.duration);
    paintButton(details_, model.details);
    paintButton(copy_, model.copy);
    paintButton(play_, model.play);
    paintButton(delete_, model.remove);

    // The details are built anew only when they change, so a press of another button does
    // not fold up a text the user opened.
    const bool wasExpanded = detailsBlock_ != nullptr;
    // Has to run before the early return below. A row first rendered closed then counts as
    // rendered, and its first opening is animated.
    const bool firstRender = !std::exchange(rendered_, true);
    if (model.detailSections == detailsShown_ && wasExpanded == model.detailSections.has_value()) {
        return;
    }
    // Only a press is animated: a row that comes already open, or whose details change while
    // open, shows them at once.
    const bool animate =
        !firstRender && isVisible() && wasExpanded != model.detailSections.has_value();
    if (detailsBlock_ != nullptr) {
        // The member is cleared before the slide starts, so detailsBlock() gives null and the next
        // render counts the row as closed while the old block is still shrinking.
        QWidget* old = std::exchange(detailsBlock_, nullptr);
        if (animate) {
            foldAway(old);
        } else {
            layout_->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    detailsShown_ = model.detailSections;
    if (model.detailSections) {
        // Opening again before the slide out has ended removes the old block now; otherwise two
        // details blocks would stand in the column together.
        dropFolding();
        detailsBlock_ = makeOwned<TranscriptDetailSections>(*model.detailSections, this);
        detailsBlock_->setObjectName("details");
        layout_->addWidget(detailsBlock_);
        if (animate) {
            unfold(detailsBlock_);
        }
    }
}

namespace {

// The animation is a child of the block, so it goes when the block is deleted. With a duration of
// 0 it can finish inside start(), which is why callers connect to finished first.
QPropertyAnimation* slideHeight(QWidget* block, int from, int to) {
    auto* animation = makeOwned<QPropertyAnimation>(block, "maximumHeight", block);
    // Under reduced motion the block opens or closes at once.
    animation->setDuration(ReduceMotion::isOn() ? 0 : 200);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}

}  // namespace

void TranscriptView::unfold(QWidget* block) {
    // The new block has not been laid out yet, so its own width says nothing. The row's inner
    // width is used to ask how tall the wrapped texts will be.
    const int width = contentsRect().width();
    const int full =
        block->hasHeightForWidth() ? block->heightForWidth(width) : block->sizeHint().height();
    // Set before the animation starts so that the block never appears at full height first. A size
    // of -1, Qt's sign for no hint, is raised to 0 for the end value.
    block->setMaximumHeight(0);
    auto* animation = slideHeight(block, 0, std::max(full, 0));
    // Open, the block takes whatever height its text needs as the row is resized.
    connect(animation, &QAbstractAnimation::finished, block,
            [block] { block->setMaximumHeight(QWIDGETSIZE_MAX); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void TranscriptView::foldAway(QWidget* block) {
    dropFolding();
    folding_ = block;
    // Starts from the height the block has now. A block pressed shut when it has opened to 80
    // slides from 80 to 0 without a jump.
    auto* animation = slideHeight(block, block->height(), 0);
    connect(animation, &QAbstractAnimation::finished, this, [this, block] {
        // By the time the slide ends, folding_ may be empty or point to a newer block. The
        // comparison keeps an old animation from removing the wrong one.
        if (folding_ == block) {
            dropFolding();
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Ends a slide early or cleans up after it; with nothing folding it does nothing. The QPointer
// turns null if the block was destroyed elsewhere. Deletion is deferred because this also runs
// from the finished signal of an animation the block owns.
void TranscriptView::dropFolding() {
    if (QWidget* block = folding_.data()) {
        folding_.clear();
        layout_->removeWidget(block);
        block->hide();
        block->deleteLater();
    }
}

void TranscriptView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on its path, so the path lies half a unit inside. In a row 200 wide
    // it runs from 0.5 to 199.5 and the border covers 0 to 200 without being cut off.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, cornerRadius, cornerRadius);
    painter.fillPath(shape, ViewKitStyle::withOpacity(palette().color(QPalette::Window), 0.5));
    painter.setPen(QPen(ViewKitStyle::withOpacity(ViewKitStyle::secondaryText(), 0.2), 1.0));
    painter.drawPath(shape);
    QFrame::paintEvent(event);
}

void TranscriptView::changeEvent(QEvent* event) {
    // "Today" and the weekday names come from the presenter: present again. The open details
    // are built again too: their labels are looked up when they are built.
    if (event->type() == QEvent::LanguageChange && shown_) {
        // Tooltips in the model are untranslated keys, so a model can compare equal across
        // languages. Both stored copies are emptied to get past the comparisons in refresh() and
        // render().
        shown_.reset();
        detailsShown_.reset();
        refresh();
    }
    QFrame::changeEvent(event);
}

}  // namespace dictova
