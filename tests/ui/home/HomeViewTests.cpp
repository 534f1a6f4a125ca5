// The Home tab: what each section shows for a state (the presenter's tables) and what its
// controls do (widgets on Qt's offscreen platform).
#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScrollArea>

#include <limits>
#include <vector>

#include "arch/MainExecutor.h"
#include "arch/Store.h"
#include "core/files/Resources.h"
#include "features/shared/SharedKeys.h"
#include "support/OffscreenApplication.h"
#include "support/QtEvents.h"
#include "support/ScopedReduceMotion.h"
#include "support/TestHome.h"
#include "ui/about/ChangelogView.h"
#include "ui/common/Localization.h"
#include "ui/common/SheetDialog.h"
#include "ui/home/GetStartedSection.h"
#include "ui/home/HomePage.h"
#include "ui/home/HomePresenter.h"
#include "ui/home/LevelMeter.h"
#include "ui/home/TryVoiceInputSection.h"
#include "ui/home/UsageStatsSection.h"
#include "ui/home/WhatsNewSection.h"

namespace dictova {
namespace {

using Action = HomeFeature::Action;
using testing::ScopedReduceMotion;
using testing::spinUntil;
// Short names for the permission values keep the tables below readable; in their rows the order is
// microphone, accessibility, input monitoring.
constexpr auto granted = PermissionStatus::granted;
constexpr auto denied = PermissionStatus::denied;
constexpr auto notDetermined = PermissionStatus::notDetermined;

// A private home for the shared values, an offscreen application, English texts.
class HomeScreen : public ::testing::Test {
  protected:
    // The application comes first because Qt widgets cannot be built without one. The language is
    // fixed since the tests compare English texts, and the resource folder is redirected so that
    // the changelog is read from this test's own directory.
    void SetUp() override {
        testing::offscreenApplication();
        Localization::apply("en");
        std::filesystem::create_directories(resources_);
        Resources::setResourceFolderForTesting(resources_);
    }
    // The resource folder and the shared values outlive a single test, so both are put back here;
    // otherwise the next test would start with this one's model state or totals.
    void TearDown() override {
        Resources::setResourceFolderForTesting(std::nullopt);
        resetSharedValuesForTesting();
    }

    // What a section sent, in order.
    HomeFeature::Action last() const { return sent_.back(); }
    // The returned function holds a pointer to the fixture. That is sound for sections that are
    // local to a test body, as they are destroyed before the fixture is.
    std::function<void(Action)> recorder() {
        return [this](Action action) { sent_.push_back(std::move(action)); };
    }

    testing::TestHome home_;
    // Has to stay below home_: members are initialized in order of declaration, and this one reads
    // home_ to build its path.
    std::filesystem::path resources_ = home_.root() / "resources";
    // Sections do not change state themselves; what they ask for ends up here, and tests compare
    // it as a whole to catch extra or reordered actions.
    std::vector<Action> sent_;
};

// ---- usage statistics ---------------------------------------------------------------------

class UsageStats : public HomeScreen {};

// The unit is chosen from the raw value, and rounding comes afterwards. That is why 3599 s reads
// "60.0 min" and 999999 characters read "1000.0K", while one more of either moves on to "1.0 hr"
// and "1.0M".
TEST_F(UsageStats, FormatsEveryTotal) {
    struct Row {
        double seconds;
        std::int64_t characters;
        const char* time;
        const char* count;
        const char* saved;
        const char* speed;
    };
    // Time saved is the typing time at 200 characters a minute less the dictation time. For 12345
    // characters in 750 s that is 61.7 - 12.5 = 49 min; for 12000 characters and no time it is 60
    // min, shown as "1.0 hr". A negative result, such as 0.5 - 1 for 100 characters in a minute,
    // becomes "0 min".
    const Row rows[] = {
        {0, 0, "0s", "0", "0 min", "-- c/m"},
        {42, 0, "42s", "0", "0 min", "-- c/m"},
        {59, 999, "59s", "999", "4 min", "1016 c/m"},
        {60, 1000, "1.0 min", "1.0K", "4 min", "1000 c/m"},
        {750, 12345, "12.5 min", "12.3K", "49 min", "988 c/m"},
        {3599, 999999, "60.0 min", "1000.0K", "82.3 hr", "16671 c/m"},
        {3600, 1000000, "1.0 hr", "1.0M", "82.3 hr", "16667 c/m"},
        {8280, 0, "2.3 hr", "0", "0 min", "-- c/m"},
        // Speaking slower than typing saves nothing.
        {60, 100, "1.0 min", "100", "0 min", "100 c/m"},
        {60, 400, "1.0 min", "400", "1 min", "400 c/m"},
        {0, 12000, "0s", "12.0K", "1.0 hr", "-- c/m"},
        {30, 90, "30s", "90", "0 min", "180 c/m"},
    };
    for (const auto& row : rows) {
        // The fixture has the same name as the statistics struct, so the struct has to be written
        // with its namespace.
        dictova::UsageStats stats;
        stats.totalDurationSeconds = row.seconds;
        stats.totalCharacterCount = row.characters;
        SCOPED_TRACE(std::to_string(row.seconds) + "s " + std::to_string(row.characters));
        EXPECT_EQ(UsageStatsFormat::dictationTime(stats), row.time);
        EXPECT_EQ(UsageStatsFormat::characterCount(stats), row.count);
        EXPECT_EQ(UsageStatsFormat::timeSaved(stats), row.saved);
        // Speed is characters per minute, rounded: 999 in 59 s gives 1016. It needs both totals;
        // with either at zero the text is "--", which also avoids a division by zero seconds.
        EXPECT_EQ(UsageStatsFormat::averageSpeed(stats), row.speed);
    }
}

TEST_F(UsageStats, SectionShowsTheCardsAndTheHintBeforeTheFirstDictation) {
    UsageStatsSection section;
    dictova::UsageStats none;
    // The model goes through the real presenter, so this covers the presenter and the section
    // together. The section is not on screen, so the values appear without counting.
    section.render(presentUsageStats(none));
    EXPECT_EQ(section.values(), (std::array<QString, 4>{"0s", "0", "0 min", "-- c/m"}));
    EXPECT_TRUE(section.showsStartHint());

    dictova::UsageStats some;
    some.totalDurationSeconds = 30;
    some.totalCharacterCount = 90;
    some.sessionCount = 1;
    section.render(presentUsageStats(some));
    EXPECT_EQ(section.values(), (std::array<QString, 4>{"30s", "90", "0 min", "180 c/m"}));
    EXPECT_FALSE(section.showsStartHint());
}

// New totals count up from the ones shown, easing out over half a second; under reduced
// motion, and before the section is on screen, they show at once.
TEST_F(UsageStats, NewTotalsCountUpFromTheShownOnes) {
    dictova::UsageStats before;
    before.totalDurationSeconds = 30;
    before.totalCharacterCount = 100;
    before.sessionCount = 1;
    dictova::UsageStats after;
    after.totalDurationSeconds = 90;
    after.totalCharacterCount = 1100;
    after.sessionCount = 3;
    // Runs the totals through the same presenter and puts the texts in the order of the cards, so
    // the expectations follow the format if it changes.
    const auto texts = [](const dictova::UsageStats& stats) {
        const auto model = presentUsageStats(stats);
        return std::array<QString, 4>{
            QString::fromStdString(model.dictationTime), QString::fromStdString(model.characters),
            QString::fromStdString(model.timeSaved), QString::fromStdString(model.averageSpeed)};
    };
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        // Lives for the whole pass, because the section may consult the setting at each render.
        ScopedReduceMotion motion(reduce);
        UsageStatsSection section;
        // This render comes before show(), so it sets the starting totals at once. The one after
        // show() is the change that counts.
        section.render(presentUsageStats(before));
        section.show();
        section.render(presentUsageStats(after));
        if (reduce) {
            EXPECT_EQ(section.values(), texts(after));
            EXPECT_FALSE(section.isCounting());
            // Nothing is left to step through when the totals are already in place.
            continue;
        }
        // The render by itself moves nothing; the first step comes with advance().
        EXPECT_EQ(section.values(), texts(before));
        // Moves the animation by hand, in seconds, so the result does not depend on timers. A
        // quarter second is half the duration, where a linear count from 100 to 1100 would stand
        // at 600.
        section.advance(0.25);
        // The text can be read as a number just below 1000. From there it would be "1.0K", toInt()
        // would return 0 and the check below would fail, so the totals and the easing have to keep
        // the halfway value under that.
        const int halfway = section.values()[1].toInt();
        EXPECT_GT(halfway, 600) << "eases out: past the middle at half the time";
        EXPECT_LT(halfway, 1100);
        // A change while counting goes on from the number shown.
        section.render(presentUsageStats(after));
        EXPECT_EQ(section.values()[1].toInt(), halfway);
        // A full half second finishes the count, whether or not the repeated render began it anew.
        section.advance(0.5);
        EXPECT_EQ(section.values(), texts(after));
        EXPECT_FALSE(section.isCounting());
    }
}

// countingUp is plain arithmetic on two states and a fraction, so it needs neither an application
// nor the fixture.
TEST(UsageStatsCount, TotalsBetweenTwoStatesAreRoundedAndSafeAtTheExtremes) {
    dictova::UsageStats from;
    dictova::UsageStats to;
    to.totalDurationSeconds = 100;
    to.totalCharacterCount = 10;
    to.sessionCount = 3;
    // The ends are exact: fractions 0 and 1 give back the two states themselves, so the last frame
    // shows the true totals and not a rounded neighbour.
    EXPECT_EQ(countingUp(from, to, 0), from);
    EXPECT_EQ(countingUp(from, to, 1), to);
    const auto half = countingUp(from, to, 0.5);
    EXPECT_DOUBLE_EQ(half.totalDurationSeconds, 50);
    EXPECT_EQ(half.totalCharacterCount, 5);
    EXPECT_EQ(half.sessionCount, 2);  // 1.5 rounds up
    // Totals an edited file may hold: the way between them does not wrap around.
    from.totalCharacterCount = std::numeric_limits<std::int64_t>::min();
    to.totalCharacterCount = std::numeric_limits<std::int64_t>::max();
    // The distance between these two totals is 2^64 - 1, which does not fit a signed 64-bit
    // integer. Three quarters of the way lies near 2^62, so a positive result shows that the sign
    // was not lost to overflow.
    const auto wide = countingUp(from, to, 0.75);
    EXPECT_GT(wide.totalCharacterCount, 0);
}

// ---- setup checklist ----------------------------------------------------------------------

class SetupChecklist : public HomeScreen {};

// The four steps are the model, the microphone, accessibility together with input monitoring, and
// a hotkey that has a key. Each table row departs from "everything set up" in the condition it is
// about, apart from the fresh install, which has none of them.
TEST_F(SetupChecklist, EachStepIsDoneByItsOwnCondition) {
    struct Row {
        const char* name;
        bool modelReady;
        PermissionStatus mic, accessibility, inputMonitoring;
        bool hotkeyWithKey;
        std::array<bool, 4> done;
        bool complete;
    };
    const Row rows[] = {
        {"fresh install",
         false,
         notDetermined,
         notDetermined,
         notDetermined,
         false,
         {false, false, false, false},
         false},
        {"default modifier-only hotkey keeps the list up",
         true,
         granted,
         granted,
         granted,
         false,
         {true, true, true, false},
         false},
        {"accessibility without input monitoring",
         true,
         granted,
         granted,
         denied,
         true,
         {true, true, false, true},
         false},
        {"denied reads like never asked",
         true,
         denied,
         granted,
         granted,
         true,
         {true, false, true, true},
         false},
        {"everything set up",
         true,
         granted,
         granted,
         granted,
         true,
         {true, true, true, true},
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The state is built over in-memory shared values, so the settings, totals and model state
        // come from this test and not from files.
        auto state = HomeFeature::State::over(
            Shared<dictova::UsageStats>::inMemory("checklist.stats", {}),
            Shared<DictovaSettings>::inMemory("checklist.settings", {}),
            Shared<ModelBootstrapState>::inMemory("checklist.model", ModelBootstrapState{}));
        state.modelBootstrapState.withLock(
            [&](ModelBootstrapState& s) { s.isModelReady = row.modelReady; });
        state.dictovaSettings.withLock([&](DictovaSettings& s) {
            // A default HotKey has no key, which leaves the step open; a key without modifiers is
            // enough to complete it.
            s.hotkey = row.hotkeyWithKey ? HotKey{Key::d, {}} : HotKey{};
        });
        // The permissions and the hotkey recording flag are passed in beside the state, in the
        // order microphone, accessibility, input monitoring, recording.
        const auto model =
            presentGetStarted(state, {row.mic, row.accessibility, row.inputMonitoring, false});
        // Stops the test before the loop would index past a shorter list.
        ASSERT_EQ(model.items.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(model.items[i].done, row.done[i]) << model.items[i].title;
        }
        EXPECT_EQ(model.isSetupComplete, row.complete);
        // Drops the in-memory values, as the next row creates its own under the same names.
        resetSharedValuesForTesting();
    }
}

TEST_F(SetupChecklist, RowsSendTheirNavigationEvenWhenDone) {
    GetStartedSection section(recorder());
    // The model is written by hand, so the section is tested apart from the rules that decide when
    // a step is done.
    GetStartedViewModel model;
    model.items = {{"Download a model", true, HomeNavigation::modelDownload},
                   {"Grant microphone", false, HomeNavigation::settings},
                   {"Grant accessibility", false, HomeNavigation::settings},
                   {"Set up your hotkey", false, HomeNavigation::settings}};
    section.render(model);
    EXPECT_TRUE(section.showsChecklist());
    EXPECT_FALSE(section.showsAllSet());
    EXPECT_TRUE(section.row(0)->isDone());
    // The chevron marks steps that are still open. Its absence does not disable the row: the click
    // on the finished first row below still sends its navigation.
    EXPECT_FALSE(section.row(0)->showsChevron());
    EXPECT_TRUE(section.row(1)->showsChevron());
    EXPECT_EQ(section.row(1)->title(), "Grant microphone");

    section.row(0)->click();
    section.row(3)->click();
    ASSERT_EQ(sent_.size(), 2u);
    // The target comes from the model's row and not from its position: row 0 leads to the model
    // download, row 3 to the settings.
    EXPECT_EQ(sent_[0], Action(HomeFeature::NavigateToModelDownload{}));
    EXPECT_EQ(sent_[1], Action(HomeFeature::NavigateToSettings{}));
}

TEST_F(SetupChecklist, AllSetOffersTheNextStepsThatStillApply) {
    GetStartedSection section(recorder());
    GetStartedViewModel model;
    // This flag alone switches from the checklist to the "all set" view; the list of items is left
    // empty here.
    model.isSetupComplete = true;
    model.offersEnableAIEnhance = true;
    section.render(model);
    EXPECT_FALSE(section.showsChecklist());
    EXPECT_TRUE(section.showsAllSet());
    // isHidden() is asked because the section was not shown: isVisible() would be false for all
    // its children, hidden or not.
    EXPECT_FALSE(section.enableAIEnhanceButton()->isHidden());
    section.customizeStyleButton()->click();
    section.enableAIEnhanceButton()->click();
    // Both buttons lead to another tab. The AI enhancement button opens the settings; it does not
    // turn the feature on itself.
    EXPECT_EQ(sent_, (std::vector<Action>{HomeFeature::NavigateToStyle{},
                                          HomeFeature::NavigateToSettings{}}));

    // With AI enhancement on, only the style prompts remain.
    model.offersEnableAIEnhance = false;
    // Rendering the same section again has to hide a button it showed before, not just leave it
    // out of a new one.
    section.render(model);
    EXPECT_TRUE(section.enableAIEnhanceButton()->isHidden());
    EXPECT_FALSE(section.customizeStyleButton()->isHidden());
}

// ---- Try Voice Input ----------------------------------------------------------------------

class TryVoiceInput : public HomeScreen {
  protected:
    // Builds a state whose shared parts live in memory. The names are the same at each call, so a
    // loop that calls it resets the shared values at the end of each pass.
    HomeFeature::State state(bool modelReady) {
        auto s = HomeFeature::State::over(
            Shared<dictova::UsageStats>::inMemory("try.stats", {}),
            Shared<DictovaSettings>::inMemory("try.settings", {}),
            Shared<ModelBootstrapState>::inMemory("try.model", ModelBootstrapState{}));
        s.modelBootstrapState.withLock(
            [&](ModelBootstrapState& m) { m.isModelReady = modelReady; });
        return s;
    }
};

// The checks run in this order: model, microphone, hotkey dictation, trial recording,
// transcribing, and idle when none applies. The first table row sets all the conditions at once,
// so it fails if the model check is moved behind another.
TEST_F(TryVoiceInput, TheFirstFailingCheckChoosesThePanel) {
    using P = TryVoiceInputPanel;
    struct Row {
        const char* name;
        bool modelReady;
        PermissionStatus mic;
        bool hotkeyRecording, recording, transcribing;
        P panel;
    };
    const Row rows[] = {
        {"no model beats a denied microphone", false, denied, true, true, true, P::modelMissing},
        {"undetermined microphone", true, notDetermined, false, false, false,
         P::microphoneNotAllowed},
        {"denied microphone", true, denied, false, false, false, P::microphoneNotAllowed},
        {"hotkey dictation over a trial", true, granted, true, true, true, P::hotkeyRecording},
        {"recording", true, granted, false, true, true, P::recording},
        {"transcribing", true, granted, false, false, true, P::transcribing},
        {"idle", true, granted, false, false, false, P::idle},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto s = state(row.modelReady);
        s.isRecording = row.recording;
        s.isTranscribing = row.transcribing;
        // Trial recording and transcribing are part of the state, while the hotkey recording comes
        // in with the permissions. When both are active the hotkey wins, as the fourth table row
        // shows.
        const auto model =
            presentTryVoiceInput(s, {row.mic, granted, granted, row.hotkeyRecording});
        EXPECT_EQ(model.panel, row.panel);
        resetSharedValuesForTesting();
    }
}

TEST_F(TryVoiceInput, LevelLightsBarsFromTheLeft) {
    // The count is the level times 20, rounded up and kept within 0 to 20. So 0.05 gives exactly
    // 1, 0.051 gives 1.02 and thus 2, and the slightest sound lights one bar. Levels outside 0 to
    // 1 end at the nearest limit.
    const std::pair<double, int> rows[] = {{0, 0},    {0.001, 1}, {0.05, 1},   {0.051, 2},
                                           {0.5, 10}, {0.95, 19}, {0.951, 20}, {1, 20},
                                           {-0.2, 0}, {1.5, 20}};
    for (const auto& [level, lit] : rows) {
        EXPECT_EQ(litBarCount(level), lit) << level;
    }
}

TEST_F(TryVoiceInput, AResultHidesAnErrorAndAnEmptyResultStillShows) {
    struct Row {
        std::optional<std::string> result, error;
        TryVoiceInputCard card;
        std::string text;
    };
    // What counts is whether a result is present, not whether it has text: an empty string still
    // gives a result card, while nullopt lets the error through. With both set the result is
    // chosen.
    const Row rows[] = {
        {std::nullopt, std::nullopt, TryVoiceInputCard::none, ""},
        {"hello", "failed", TryVoiceInputCard::result, "hello"},
        {"", std::nullopt, TryVoiceInputCard::result, ""},
        {std::nullopt, "No speech detected", TryVoiceInputCard::error, "No speech detected"},
    };
    for (const auto& row : rows) {
        auto s = state(true);
        s.tryResult = row.result;
        s.tryError = row.error;
        const auto model = presentTryVoiceInput(s, {granted, granted, granted, false});
        EXPECT_EQ(model.card, row.card);
        EXPECT_EQ(model.cardText, row.text);
        resetSharedValuesForTesting();
    }
}

TEST_F(TryVoiceInput, ControlsSendTheirActions) {
    TryVoiceInputSection section(recorder());
    // The fields are the panel, the number of lit bars, the card and its text. The section shows
    // what it is given and does not work out any of them.
    section.render({TryVoiceInputPanel::idle, 0, TryVoiceInputCard::none, ""});
    EXPECT_TRUE(section.showsPanel(TryVoiceInputPanel::idle));
    section.microphoneButton()->click();

    section.render({TryVoiceInputPanel::recording, 10, TryVoiceInputCard::none, ""});
    EXPECT_TRUE(section.showsPanel(TryVoiceInputPanel::recording));
    // One panel replaces the other, so the idle microphone button is not offered during a
    // recording.
    EXPECT_FALSE(section.showsPanel(TryVoiceInputPanel::idle));
    EXPECT_EQ(section.levelMeter()->litBars(), 10);
    section.stopButton()->click();

    section.render({TryVoiceInputPanel::modelMissing, 0, TryVoiceInputCard::none, ""});
    EXPECT_EQ(section.noticeText(), "Download a model first");
    // One notice button serves both notices, and its target follows the panel: the model download
    // here, the settings once the microphone notice is shown.
    section.noticeButton()->click();

    section.render({TryVoiceInputPanel::microphoneNotAllowed, 0, TryVoiceInputCard::error,
                    "No speech detected"});
    EXPECT_EQ(section.noticeText(), "Microphone permission required");
    // A card from an earlier trial stays below a notice.
    EXPECT_TRUE(section.showsErrorCard());
    EXPECT_EQ(section.errorText(), "No speech detected");
    section.noticeButton()->click();
    // "Try again" only clears; it starts nothing.
    section.tryAgainButton()->click();

    // Five clicks, five actions. The renders in between add nothing, so drawing a state cannot
    // start or stop a trial by itself.
    EXPECT_EQ(sent_, (std::vector<Action>{
                         HomeFeature::TryStartRecording{}, HomeFeature::TryStopRecording{},
                         HomeFeature::NavigateToModelDownload{}, HomeFeature::NavigateToSettings{},
                         HomeFeature::TryClear{}}));
}

TEST_F(TryVoiceInput, CopyPutsTheResultOnTheClipboardAndLeavesTheCard) {
    TryVoiceInputSection section(recorder());
    // Puts a different text on the clipboard first, so the check below cannot pass on something
    // left there earlier.
    QGuiApplication::clipboard()->setText("something older");
    section.render({TryVoiceInputPanel::idle, 0, TryVoiceInputCard::result, "這是測試 hello"});
    ASSERT_TRUE(section.showsResultCard());
    EXPECT_FALSE(section.showsErrorCard());
    section.copyButton()->click();
    // Compared with non-ASCII text on purpose: the result arrives as UTF-8 and has to reach the
    // clipboard with its characters intact.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("這是測試 hello"));
    EXPECT_TRUE(section.showsResultCard());
    EXPECT_EQ(section.resultText(), QString::fromUtf8("這是測試 hello"));
    // Copying is done within the section and sends no action, unlike clearing, which goes through
    // the feature.
    EXPECT_TRUE(sent_.empty());
    section.clearButton()->click();
    EXPECT_EQ(sent_, std::vector<Action>{HomeFeature::TryClear{}});
}

// The meter's bars change colour with an ease-out of 0.1 s; a change in the middle of another
// starts from the colours shown. Under reduced motion they change at once.
TEST_F(TryVoiceInput, LevelMeterEasesItsBarsOverATenthOfASecond) {
    {
        // The extra scope ends this override before the second one below begins, so the two do not
        // overlap.
        ScopedReduceMotion motion(false);
        LevelMeter meter;
        meter.show();
        meter.setLitBars(10);
        // Setting the bars only fixes the target; the light changes as time is advanced, here by
        // hand.
        EXPECT_EQ(meter.barLight(5), 0);
        meter.advance(0.05);
        const double halfway = meter.barLight(5);
        EXPECT_GT(halfway, 0.5) << "eases out: past the middle at half the time";
        EXPECT_LT(halfway, 1);
        // Bars beyond the target stay dark during the change: with 10 lit, the indices 0 to 9 take
        // part and 15 does not.
        EXPECT_EQ(meter.barLight(15), 0);
        meter.setLitBars(0);
        // The new target must not make the bar jump to full or to dark; it goes on from the light
        // it had.
        EXPECT_DOUBLE_EQ(meter.barLight(5), halfway);
        meter.advance(0.1);
        // A finished change lands exactly on 0 or 1, which is why these are plain equality checks.
        EXPECT_EQ(meter.barLight(5), 0);
        meter.setLitBars(20);
        meter.advance(0.1);
        EXPECT_EQ(meter.barLight(19), 1);
    }
    ScopedReduceMotion motion(true);
    LevelMeter meter;
    meter.show();
    meter.setLitBars(10);
    // Indices start at zero, so 9 is the last of ten lit bars and 10 the first dark one. No time
    // is advanced here: under reduced motion the target shows immediately.
    EXPECT_EQ(meter.barLight(9), 1);
    EXPECT_EQ(meter.barLight(10), 0);
}

// ---- What's New ---------------------------------------------------------------------------

class WhatsNew : public HomeScreen {};

TEST_F(WhatsNew, WithoutAnEntryShowsNoRecentChangesAndNoButton) {
    WhatsNewSection section(recorder());
    // The two fields are the entry, which may be absent, and whether the full changelog is open.
    section.render({std::nullopt, false});
    EXPECT_TRUE(section.showsNoRecentChanges());
    EXPECT_TRUE(section.fullChangelogButton()->isHidden());

    section.render({"## 1.2.0\n- Home tab", false});
    EXPECT_FALSE(section.showsNoRecentChanges());
    EXPECT_FALSE(section.fullChangelogButton()->isHidden());
    // The entry is Markdown and the view holds it as HTML, so the heading is looked for by its
    // tag.
    EXPECT_TRUE(section.entryView()->text().contains("<h2>1.2.0</h2>"));
}

TEST_F(WhatsNew, TheSheetFollowsItsFlagBothWays) {
    // The section gets just the newest entry through render; the sheet shows the whole changelog,
    // which comes from this file in the redirected resource folder.
    testing::TestHome::write(resources_ / "changelog.md", "# Changelog\n\n## 1.2.0\n- Home tab\n");
    WhatsNewSection section(recorder());
    section.show();
    section.render({"## 1.2.0\n- Home tab", false});
    section.fullChangelogButton()->click();
    ASSERT_EQ(sent_.size(), 1u);
    // The press asks for the flag to be set and opens nothing by itself. The sheet follows when
    // the changed state is rendered, so the flag stays the one source of whether it is open.
    EXPECT_EQ(sent_[0],
              Action(HomeFeature::Binding::set("showingFullChangelog",
                                               &HomeFeature::State::showingFullChangelog, true)));

    section.render({"## 1.2.0\n- Home tab", true});
    // The pointer is used on the next lines, so a missing sheet has to end the test here.
    ASSERT_NE(section.sheet(), nullptr);
    EXPECT_TRUE(section.sheet()->isVisible());
    EXPECT_GE(section.sheet()->minimumWidth(), WhatsNewSection::sheetMinimumWidth);
    // Closing it writes false through the same binding.
    section.sheet()->doneButton()->click();
    // The second action is the false written on closing. The sheet's own button is hidden in this
    // view, but click() still works on it, since Qt ignores such a call just for disabled buttons.
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[1],
              Action(HomeFeature::Binding::set("showingFullChangelog",
                                               &HomeFeature::State::showingFullChangelog, false)));
    section.render({"## 1.2.0\n- Home tab", false});
    // And the next press presents it again.
    section.render({"## 1.2.0\n- Home tab", true});
    EXPECT_TRUE(section.sheet()->isVisible());
    // Closing also works from the state alone, without a press on any button in the sheet.
    section.render({"## 1.2.0\n- Home tab", false});
    EXPECT_FALSE(section.sheet()->isVisible());
}

// The sheet is the About tab's changelog view: its "Close" ends the scrolled document and
// closes the sheet through the flag; no second button is pinned under it.
TEST_F(WhatsNew, TheSheetIsTheChangelogViewWithCloseAtTheEndOfTheDocument) {
    testing::TestHome::write(resources_ / "changelog.md", "# Changelog\n\n## 1.2.0\n- Home tab\n");
    WhatsNewSection section(recorder());
    section.show();
    section.render({"## 1.2.0\n- Home tab", true});
    ASSERT_NE(section.sheet(), nullptr);
    ASSERT_NE(section.changelog(), nullptr);
    // The dialog's own button is hidden so that the document's "Close" is the one way out that the
    // user sees.
    EXPECT_TRUE(section.sheet()->doneButton()->isHidden());
    EXPECT_FALSE(section.changelog()->showsFailure());
    QPushButton& close = section.changelog()->closeButton();
    // Visibility is asked relative to the sheet, so the answer does not depend on whether the
    // windows above it are shown.
    EXPECT_TRUE(close.isVisibleTo(section.sheet()));
    QWidget* scrolled = close.parentWidget();
    // Climbs through the parents until it meets a scroll area or runs out. Ending at null would
    // mean that the button sits outside the scrolled content.
    while (scrolled != nullptr && qobject_cast<QScrollArea*>(scrolled) == nullptr) {
        scrolled = scrolled->parentWidget();
    }
    EXPECT_NE(scrolled, nullptr) << "Close scrolls with the document";

    close.click();
    // The sheet was opened by a render and not by the button, so the closing write is the first
    // and sole action.
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0],
              Action(HomeFeature::Binding::set("showingFullChangelog",
                                               &HomeFeature::State::showingFullChangelog, false)));
}

// ---- the page -----------------------------------------------------------------------------

class HomeView : public HomeScreen {
  protected:
    // Work meant for the main thread waits here until runPending() is called, which lets a test
    // decide when, or whether, an action reaches the store.
    std::shared_ptr<ManualMainExecutor> main_ = std::make_shared<ManualMainExecutor>();
    // Built from main_, so it has to be declared after it.
    ScopedMainExecutor scopedMain_{main_};
};

TEST_F(HomeView, LoadsTheEntryWhenShownAndFollowsTheSharedValues) {
    testing::TestHome::write(resources_ / "changelog.md", "# Changelog\n\n## 0.3.0\n- Faster\n");
    Store<HomeFeature> store(HomeFeature::State{}, Dependencies::test(), main_);
    HomePage page(store, {granted, granted, granted, false});
    // The entry is read in the background and its action then waits in the executor. Each turn
    // therefore runs what is pending; waiting without that would time out.
    ASSERT_TRUE(spinUntil([&] {
        main_->runPending();
        return page.viewModel()->whatsNew.entry.has_value();
    }));
    // The entry starts at the newest version heading: the document's title and the final newline
    // are not part of it.
    EXPECT_EQ(page.viewModel()->whatsNew.entry, "## 0.3.0\n- Faster");
    EXPECT_TRUE(page.viewModel()->usageStats.showsStartHint);

    // A dictation adds to the statistics: the page follows without being rebuilt.
    usageStats().withLock([](dictova::UsageStats& s) {
        s.totalDurationSeconds = 60;
        s.totalCharacterCount = 400;
        s.sessionCount = 1;
    });
    // The change was made on the shared value and not through the page, so it arrives by way of
    // the executor and needs the same pumping. Sixty seconds are the first total that reads in
    // minutes.
    ASSERT_TRUE(spinUntil([&] {
        main_->runPending();
        return page.usageStats().values()[0] == "1.0 min";
    }));
    EXPECT_FALSE(page.usageStats().showsStartHint());

    // A hotkey dictation replaces the trial controls until it ends.
    page.setInputs({granted, granted, granted, true});
    // New inputs are rendered within setInputs itself, so no pending work has to run before this
    // check.
    EXPECT_TRUE(page.tryVoiceInput().showsPanel(TryVoiceInputPanel::hotkeyRecording));
    page.setInputs({granted, granted, granted, false});
    EXPECT_TRUE(page.tryVoiceInput().showsPanel(TryVoiceInputPanel::idle));

    // The model going away brings the checklist back at once.
    modelBootstrapState().withLock([](ModelBootstrapState& s) { s.isModelReady = false; });
    // The model check comes first, so this panel shows even though the microphone is granted.
    ASSERT_TRUE(spinUntil([&] {
        main_->runPending();
        return page.tryVoiceInput().showsPanel(TryVoiceInputPanel::modelMissing);
    }));
    EXPECT_TRUE(page.getStarted().showsChecklist());
    // Row 0 is the model step, now open again, and one open step is enough to replace the "all
    // set" view.
    EXPECT_FALSE(page.getStarted().row(0)->isDone());
}

// Leaving the tab ends its task: an entry read but not yet handed to the store is dropped, and
// showing the tab again loads it anew.
TEST_F(HomeView, LeavingTheTabEndsItsTask) {
    testing::TestHome::write(resources_ / "changelog.md", "# Changelog\n\n## 0.3.0\n- Faster\n");
    // The store is declared before the page and outlives it, as the page works on it by reference.
    Store<HomeFeature> store(HomeFeature::State{}, Dependencies::test(), main_);
    // Held by pointer so that the test can end the page while the store lives on, as happens when
    // the tab is left.
    auto page = std::make_unique<HomePage>(store, HomeInputs{granted, granted, granted, false});
    // The entry has been read; its action waits for the main thread.
    ASSERT_TRUE(spinUntil([&] { return main_->hasPending(); }));
    // The order matters: the page goes first and the waiting action runs after it. Run the other
    // way round, the entry would reach the store while the page still existed, and the test would
    // prove nothing about leaving.
    page.reset();
    QCoreApplication::processEvents();
    main_->runPending();
    // The queued work did run, but without effect: the end of the page cancels the delivery too,
    // not just the reading.
    EXPECT_EQ(store.state().latestChangelog, std::nullopt);

    // A second page on the same store has to start its own load, since the dropped one left
    // nothing behind to reuse.
    page = std::make_unique<HomePage>(store, HomeInputs{granted, granted, granted, false});
    ASSERT_TRUE(spinUntil([&] {
        main_->runPending();
        return store.state().latestChangelog.has_value();
    }));
    EXPECT_EQ(page->viewModel()->whatsNew.entry, "## 0.3.0\n- Faster");
}

}  // namespace
}  // namespace dictova
