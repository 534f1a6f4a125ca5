// One transcript row: its day labels, durations, footer and buttons, and the "Copied"
// confirmation of its copy button.
#include <QLabel>
#include <QToolButton>

#include <chrono>
#include <memory>
#include <vector>

#include "HistoryUiSupport.h"
#include "support/Expectations.h"
#include "ui/history/CopyFeedback.h"
#include "ui/history/TranscriptFormatting.h"
#include "ui/history/TranscriptRowPresenter.h"
#include "ui/history/TranscriptView.h"

namespace dictova::testing {
namespace {

using namespace std::chrono_literals;

// The label mixes two ways of counting. Today and Yesterday go by the calendar date in the
// calendar's zone, whatever the hours between; the weekday names end once seven whole days have
// passed. So 23:30 later on the same date still reads "Today", and 00:01 on the 16th reads
// "Yesterday" although more than 24 hours lie between.
TEST_F(HistoryUiTest, RelativeDayLabels) {
    struct Case {
        const char* name;
        QDateTime when;
        QTimeZone zone;
        QString expected;
    };
    const QTimeZone utc = QTimeZone::utc();
    // The rows fit a present moment on Thursday, December 17, 2026, from 9:00 to just before 11:00
    // in Berlin. December 10 at 11:00 is then less than seven whole days back and gets its
    // weekday, while 9:00 on the same date has reached seven and gets the full date. A change to
    // the fixed present moment can move these rows across that limit.
    const std::vector<Case> cases{
        {"earlier today", berlinTime(12, 17, 0, 5), berlin(), "Today"},
        {"later today", berlinTime(12, 17, 23, 30), berlin(), "Today"},
        {"the evening before", berlinTime(12, 16, 23, 59), berlin(), "Yesterday"},
        {"the early morning before", berlinTime(12, 16, 0, 1), berlin(), "Yesterday"},
        {"two days back", berlinTime(12, 15, 12), berlin(), "Tuesday"},
        {"three days back", berlinTime(12, 14, 9), berlin(), "Monday"},
        {"six whole days and some hours", berlinTime(12, 10, 11), berlin(), "Thursday"},
        {"seven whole days", berlinTime(12, 10, 9), berlin(), "Dec 10, 2026"},
        {"ten days back", berlinTime(12, 7, 9), berlin(), "Dec 7, 2026"},
        {"another year", berlinTime(1, 2, 9).addYears(-1), berlin(), "Jan 2, 2025"},
        // Half past midnight in Berlin is still the day before in UTC.
        {"the day depends on the time zone", berlinTime(12, 17, 0, 30), utc, "Yesterday"},
    };
    for (const auto& row : cases) {
        // The zone goes in through the calendar, not the date: 00:30 in Berlin on the 17th is
        // 23:30 UTC on the 16th, so the same instant changes its label with the calendar alone.
        EXPECT_EQ(TranscriptFormatting::relativeDayLabel(dateOf(row.when), fixedCalendar(row.zone)),
                  row.expected)
            << row.name;
    }
}

// Each interface language writes the time (and the details' date and time) as its locale
// does: the Chinese pattern's flexible day period ("Bh:mm") is a word, never the letter B.
TEST_F(HistoryUiTest, TimesAsEachInterfaceLanguageWritesThem) {
    struct Case {
        const char* language;
        QString morning;
        QString evening;
        QString details;
    };
    const std::vector<Case> cases{
        {"en", "9:42\u202FAM", "6:05\u202FPM", "December 3, 2026 at 8:00\u202FAM"},
        {"zh-Hant", "上午9:42", "下午6:05", "2026年12月3日 上午8:00"},
        {"ja", "9:42", "18:05", "2026年12月3日 8:00"},
        {"ko", "오전 9:42", "오후 6:05", "2026년 12월 3일 오전 8:00"},
        {"de", "09:42", "18:05", "3. Dezember 2026 um 08:00"},
        {"es", "9:42", "18:05", "3 de diciembre de 2026, 8:00"},
        {"vi", "09:42", "18:05", "lúc 08:00 3 tháng 12, 2026"},
        {"fr", "09:42", "18:05", "3 décembre 2026 à 08:00"},
        {"hi", "9:42 am", "6:05 pm", "3 दिसंबर 2026 को 8:00 am बजे"},
        {"th", "09:42", "18:05", "3 ธันวาคม ค.ศ. 2026 เวลา 08:00"},
        {"id", "09.42", "18.05", "3 Desember 2026 pukul 08.00"},
        {"pt-BR", "09:42", "18:05", "3 de dezembro de 2026 às 08:00"},
        {"pt-PT", "09:42", "18:05", "3 de dezembro de 2026 às 08:00"},
    };
    for (const auto& row : cases) {
        // A new calendar for each row keeps the locale of one language from reaching the next; the
        // time zone stays the fixed one, so the rows differ by language alone.
        DisplayCalendar calendar = fixedCalendar();
        calendar.locale = QLocale(QString::fromUtf8(row.language));
        // Captures the calendar by reference and so formats with this row's locale. The result
        // becomes a std::string so that both sides are compared as UTF-8 text.
        const auto shown = [&](int day, int hour, int minute) {
            return TranscriptFormatting::shortTime(dateOf(berlinTime(12, day, hour, minute)),
                                                   calendar)
                .toStdString();
        };
        // The morning is taken on the 17th and the evening on the 16th, yet the expected texts
        // hold just a time: the short form leaves the day out.
        EXPECT_EQ(shown(17, 9, 42), row.morning.toStdString()) << row.language;
        EXPECT_EQ(shown(16, 18, 5), row.evening.toStdString()) << row.language;
        // The long form takes its word order and its joining words from the locale too, such as
        // "at", "um" or the Vietnamese form that puts the time before the date.
        EXPECT_EQ(TranscriptFormatting::longDateShortTime(dateOf(berlinTime(12, 3, 8, 0)), calendar)
                      .toStdString(),
                  row.details.toStdString())
            << row.language;
    }
}

TEST_F(HistoryUiTest, SecondsHaveOneDecimal) {
    // Rounding to one decimal does not carry into minutes: 59.96 becomes "60.0s". Zero keeps its
    // decimal as well, so the text has the same shape throughout.
    const std::vector<std::pair<double, QString>> cases{
        {0, "0.0s"}, {12.345, "12.3s"}, {0.84, "0.8s"}, {2.31, "2.3s"}, {59.96, "60.0s"}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(TranscriptFormatting::seconds(value), expected) << value;
    }
}

TEST_F(HistoryUiTest, FooterShowsTheSourceApplicationOnlyWhenItIsInstalled) {
    // Stands in for the installed applications: it knows one identifier and answers nullopt for
    // others, which the presenter has to read as "not installed".
    const ApplicationLookup lookup = [](const std::string& id) -> std::optional<QString> {
        if (id == "firefox-esr") {
            return QString("firefox-esr");
        }
        return std::nullopt;
    };
    struct Case {
        const char* name;
        std::optional<std::string> bundleID;
        std::optional<std::string> appName;
        std::optional<QString> icon;
        std::optional<QString> shownName;
    };
    // A name alone is not enough: "Gone" is recorded but its identifier is not found, so neither
    // icon nor name shows. The reverse holds for the second row, where a found identifier gives an
    // icon without a name.
    const std::vector<Case> cases{
        {"installed, with a name", "firefox-esr", "Firefox", "firefox-esr", "Firefox"},
        {"installed, without a name", "firefox-esr", std::nullopt, "firefox-esr", std::nullopt},
        {"no longer installed", "com.example.gone", "Gone", std::nullopt, std::nullopt},
        {"no identifier", std::nullopt, "Firefox", std::nullopt, std::nullopt},
    };
    for (const auto& row : cases) {
        Transcript entry = transcript("hello", 12.345);
        entry.sourceAppBundleID = row.bundleID;
        entry.sourceAppName = row.appName;
        // The three flags are playing, expanded and copied, in that order. All are off here, so
        // the row is collapsed and has no detail sections.
        const auto model =
            presentTranscriptRow(entry, false, false, false, fixedCalendar(), lookup);
        EXPECT_EQ(model.applicationIcon, row.icon) << row.name;
        EXPECT_EQ(model.applicationName, row.shownName) << row.name;
        // Day and duration are checked in each row because they must not depend on the
        // application: a missing one leaves the rest of the footer as it was.
        EXPECT_EQ(model.day, "Today") << row.name;
        EXPECT_EQ(model.duration, "12.3s") << row.name;
        EXPECT_FALSE(model.detailSections.has_value()) << row.name;
    }
}

TEST_F(HistoryUiTest, ButtonsFollowPlayingExpandedAndCopied) {
    const Transcript entry = transcript("hello");
    struct Case {
        bool playing, expanded, copied;
        std::string_view details, detailsTip, copy, play, playTip;
    };
    // The two rows switch all three flags together, so they show both faces of each button but do
    // not separate one flag from another. The info symbol is the same in both; its tint and
    // tooltip carry the change.
    const std::vector<Case> cases{
        {false, false, false, "info.circle", "Show details", "doc.on.doc.fill", "play.fill",
         "Play audio"},
        {true, true, true, "info.circle", "Hide details", "checkmark", "stop.fill",
         "Stop playback"},
    };
    for (const auto& row : cases) {
        // An empty lookup is enough, since nothing about the source application is checked here.
        const auto model =
            presentTranscriptRow(entry, row.playing, row.expanded, row.copied, fixedCalendar(), {});
        EXPECT_EQ(model.details.symbol.name, row.details);
        // The string_view makes this a comparison of the characters rather than of where the text
        // is stored.
        EXPECT_EQ(std::string_view(model.details.tooltip), row.detailsTip);
        EXPECT_EQ(model.details.tint, row.expanded ? RowTint::blue : RowTint::secondary);
        EXPECT_EQ(model.copy.symbol.name, row.copy);
        EXPECT_EQ(model.copy.tint, row.copied ? RowTint::green : RowTint::secondary);
        // A null caption means that the button shows its symbol alone; code that draws the caption
        // has to test for it.
        EXPECT_EQ(model.copy.caption != nullptr, row.copied);
        EXPECT_EQ(model.play.symbol.name, row.play);
        EXPECT_EQ(std::string_view(model.play.tooltip), row.playTip);
        EXPECT_EQ(model.play.tint, row.playing ? RowTint::blue : RowTint::secondary);
        EXPECT_EQ(model.remove.symbol.name, "trash.fill");
        EXPECT_EQ(model.detailSections.has_value(), row.expanded);
    }
}

// Only the newest press hides the confirmation: two presses a second apart keep it 1.5 s
// past the second.
TEST_F(HistoryUiTest, CopyConfirmationLastsFromTheNewestPress) {
    // The time is passed into each call, so the test moves along the clock by adding to a fixed
    // point and does not sleep.
    const auto start = CopyFeedback::Clock::time_point{};
    CopyFeedback feedback;
    EXPECT_FALSE(feedback.isShown(start));
    feedback.press(start);
    EXPECT_TRUE(feedback.isShown(start + 1400ms));
    feedback.press(start + 1000ms);
    // The first press alone would have ended at 1500 ms. The second, at 1000 ms, moves the end to
    // 2500 ms.
    EXPECT_TRUE(feedback.isShown(start + 1600ms));
    EXPECT_TRUE(feedback.isShown(start + 2499ms));
    // The end is exclusive: at 1000 + 1500 = 2500 ms the confirmation is already gone, one
    // millisecond after it still showed.
    EXPECT_FALSE(feedback.isShown(start + 2500ms));
    EXPECT_EQ(feedback.remaining(start + 1000ms), 1500ms);
    // Once it has run out, the remaining time is nullopt, not zero, so a caller can tell "nothing
    // to wait for" from a wait.
    EXPECT_EQ(feedback.remaining(start + 2500ms), std::nullopt);
}

TEST_F(HistoryUiTest, RowCallsOneCallbackPerPressAndShowsItsConfirmation) {
    // Declared before the row because the callbacks hold a reference to it.
    std::vector<std::string> calls;
    // Held by pointer so that the test can destroy the row in the middle of its confirmation. The
    // callbacks are given by position: play, copy, delete, details.
    auto row = std::make_unique<TranscriptView>(
        fixedCalendar(), ApplicationLookup{},
        TranscriptView::Callbacks{
            [&] { calls.push_back("play"); }, [&] { calls.push_back("copy"); },
            [&] { calls.push_back("delete"); }, [&] { calls.push_back("details"); }});
    row->setTranscript(transcript(std::string(400, 'w')), false, false);
    // The height is asked for after the transcript is set, since the size hint depends on the
    // content.
    row->resize(500, row->sizeHint().height());
    row->show();

    row->detailsButton()->click();
    row->playButton()->click();
    row->deleteButton()->click();
    row->copyButton()->click();
    row->copyButton()->click();
    // Two copy presses give two calls: the confirmation of the first does not swallow the second.
    EXPECT_EQ(calls, (std::vector<std::string>{"details", "play", "delete", "copy", "copy"}));
    EXPECT_EQ(row->copyButton()->text(), "Copied");
    // The details button was pressed, but the row just reports it. The block appears when the
    // owner answers with setTranscript and its last flag set.
    EXPECT_EQ(row->detailsBlock(), nullptr);

    // Expanded: the details appear under the footer; a long text wraps and keeps its margin.
    const Transcript expanded = transcript(std::string(400, 'w'));
    row->setTranscript(expanded, true, true);
    ASSERT_NE(row->detailsBlock(), nullptr);
    // Another press changes the row but keeps the same details block.
    QWidget* details = row->detailsBlock();
    // The copy press and the changed flag both refresh the row while it stays expanded. The
    // pointer comparison below proves that the block is kept and not rebuilt with equal content.
    row->copyButton()->click();
    row->setTranscript(expanded, false, true);
    EXPECT_EQ(row->detailsBlock(), details);
    // Found by object name, so renaming the label breaks this lookup, and the null result would
    // then be dereferenced.
    auto* text = row->findChild<QLabel*>("transcriptText");
    EXPECT_TRUE(text->wordWrap());
    EXPECT_EQ(text->contentsMargins().right(), 52);

    // The row goes while "Copied" shows: its pending hide goes with it.
    row.reset();
    // Delivers events that are already due with the row gone, so a handler that outlived it would
    // run here.
    QCoreApplication::processEvents();
}

// A press on "details" slides the block open and shut; a press while it is still sliding
// shut never leaves two blocks in the row.
TEST_F(HistoryUiTest, DetailsSlideOpenAndShut) {
    TranscriptView row(fixedCalendar(), ApplicationLookup{}, TranscriptView::Callbacks{});
    const Transcript entry = transcript("Meet at noon.");
    row.setTranscript(entry, false, false);
    row.resize(500, row.sizeHint().height());
    row.show();
    // Counts blocks in the widget tree, including one that is sliding shut and that detailsBlock()
    // no longer returns. Both views are needed to tell "closed" from "closing".
    const auto blocks = [&] {
        return row.findChildren<QWidget*>("details", Qt::FindDirectChildrenOnly).size();
    };
    // A finished slide lifts the height limit altogether. If it stopped at a fixed height, the
    // block could not grow when its text wraps anew.
    const auto settled = [&] {
        QCoreApplication::processEvents();
        return row.detailsBlock() != nullptr &&
               row.detailsBlock()->maximumHeight() == QWIDGETSIZE_MAX;
    };

    row.setTranscript(entry, false, true);
    ASSERT_NE(row.detailsBlock(), nullptr);
    // The slide starts from zero height within setTranscript itself, before any event runs, so the
    // block does not flash at full size.
    EXPECT_EQ(row.detailsBlock()->maximumHeight(), 0);
    ASSERT_TRUE(eventually(settled));

    row.setTranscript(entry, false, false);
    EXPECT_EQ(row.detailsBlock(), nullptr);
    EXPECT_EQ(blocks(), 1);  // still sliding shut
    row.setTranscript(entry, false, true);
    // Objects given to deleteLater go when their DeferredDelete event is delivered, and
    // processEvents() outside a running event loop leaves such events waiting. Sending them here
    // removes a discarded block before the count.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(blocks(), 1);
    ASSERT_TRUE(eventually(settled));

    row.setTranscript(entry, false, false);
    // After the last shut the count has to fall to zero: the closing block is really deleted, not
    // just hidden. Events are processed in each try because the slide needs them to advance.
    EXPECT_TRUE(eventually([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return blocks() == 0;
    }));
}

}  // namespace
}  // namespace dictova::testing
