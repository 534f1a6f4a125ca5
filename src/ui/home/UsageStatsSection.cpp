/*
 * Shows four dictation totals as cards in a two-by-two grid, with a hint below them, and animates
 * the numbers when they change. The constructor builds the widgets without their texts; render()
 * fills in titles, hint and values, so it has to run before the section reads properly. When
 * render() starts a count, the frame timer drives advance() until the count settles. Both work on
 * the same start totals, end totals and progress, and both write the labels through showValues().
 */
#include "ui/home/UsageStatsSection.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/common/Card.h"
#include "ui/common/Localization.h"
#include "ui/common/Owned.h"
#include "ui/common/ReduceMotion.h"
#include "ui/common/ViewKitStyle.h"

namespace dictova {

namespace {

// The colour is a function, called when the card is built, and the title is the untranslated text
// that render() looks up each time.
struct CardLook {
    Symbol symbol;
    QColor (*colour)();
    const char* title;
};

// The order here fixes which card is which: showValues() has to list its values in the same order,
// or numbers land under the wrong titles.
const std::array<CardLook, 4>& cardLooks() {
    static const std::array<CardLook, 4> looks{{
        {"mic.fill"_symbol, &ViewKitStyle::blue, "Dictation Time"},
        {"character.cursor.ibeam"_symbol, [] { return QColor(175, 82, 222); }, "Characters"},
        {"clock.arrow.circlepath"_symbol, &ViewKitStyle::green, "Time Saved"},
        {"gauge.with.needle.fill"_symbol, &ViewKitStyle::orange, "Avg Speed"},
    }};
    return looks;
}

}  // namespace

UsageStatsSection::UsageStatsSection(QWidget* parent) : QWidget(parent) {
    auto* layout = headedColumn(this, "chart.bar.fill"_symbol, header_);

    auto* grid = makeOwned<QGridLayout>();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        auto* card = makeOwned<Card>(this);
        card->content()->setContentsMargins(12, 12, 12, 12);
        card->content()->setSpacing(8);
        auto* titleRow = makeOwned<QHBoxLayout>();
        titleRow->setSpacing(6);
        auto* icon = makeOwned<QLabel>(card);
        HomeStyle::setSymbol(icon, cardLooks()[i].symbol, 12, cardLooks()[i].colour());
        auto* title = makeOwned<QLabel>(card);
        title->setFont(ViewKitStyle::captionFont());
        ViewKitStyle::setTextColour(title, ViewKitStyle::secondaryText());
        titleRow->addWidget(icon);
        titleRow->addWidget(title);
        titleRow->addStretch(1);
        auto* value = makeOwned<QLabel>(card);
        value->setFont(HomeStyle::title2Font());
        card->content()->addLayout(titleRow);
        card->content()->addWidget(value);
        // Fills row by row: card 2 goes to row 1, column 0, and card 3 to row 1, column 1.
        grid->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
        cards_[i] = {title, value};
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    hint_ = makeOwned<QLabel>(this);
    hint_->setAlignment(Qt::AlignHCenter);
    hint_->setFont(ViewKitStyle::captionFont());
    ViewKitStyle::setTextColour(hint_, ViewKitStyle::secondaryText());
    layout->addWidget(hint_);

    frames_.setInterval(16);
    connect(&frames_, &QTimer::timeout, this, [this] {
        const auto now = std::chrono::steady_clock::now();
        // Steps by the measured time rather than a fixed 16 ms, so late or dropped ticks do not
        // stretch the count.
        advance(std::chrono::duration<double>(now - lastFrame_).count());
        lastFrame_ = now;
    });
}

void UsageStatsSection::render(const UsageStatsViewModel& model) {
    header_->setText(localized("Usage Statistics"));
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        cards_[i].title->setText(localized(cardLooks()[i].title));
    }
    hint_->setText(localized("Start dictating to see your stats!"));
    hint_->setVisible(model.showsStartHint);

    // Only a section on screen counts up; a page being built shows its totals as they are.
    const bool counts =
        shownTotals_ && *shownTotals_ != model.totals && isVisible() && !ReduceMotion::isOn();
    if (counts) {
        // A change in mid-count goes on from the numbers now on screen. This needs the old end
        // totals and the old progress, so it comes before both are overwritten below.
        countFrom_ = countingUp(countFrom_, countTo_, count_.value());
        count_.setTarget(0, false);
        count_.setTarget(1, true);
        lastFrame_ = std::chrono::steady_clock::now();
        frames_.start();
    } else if (!shownTotals_ || *shownTotals_ != model.totals) {
        // Jumps to the end, which also cuts short a count still running. Unchanged totals reach
        // neither branch, so rendering them again leaves a running count alone.
        count_.setTarget(1, false);
    }
    countTo_ = model.totals;
    shownTotals_ = model.totals;
    if (count_.isSettled()) {
        frames_.stop();
        showValues(model);
    } else {
        showValues(presentUsageStats(countingUp(countFrom_, countTo_, count_.value())));
    }
}

void UsageStatsSection::advance(double seconds) {
    count_.step(seconds);
    showValues(presentUsageStats(countingUp(countFrom_, countTo_, count_.value())));
    if (count_.isSettled()) {
        frames_.stop();
    }
}

void UsageStatsSection::showValues(const UsageStatsViewModel& model) {
    // Pointers into the model, used only within this call, so callers may pass a temporary.
    const std::array<const std::string*, 4> values{&model.dictationTime, &model.characters,
                                                   &model.timeSaved, &model.averageSpeed};
    for (std::size_t i = 0; i < cards_.size(); ++i) {
        // Computed numbers, shown as they are.
        cards_[i].value->setText(QString::fromStdString(*values[i]));
    }
}

std::array<QString, 4> UsageStatsSection::values() const {
    return {cards_[0].value->text(), cards_[1].value->text(), cards_[2].value->text(),
            cards_[3].value->text()};
}

}  // namespace dictova
