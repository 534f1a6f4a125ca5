// The Transforms page: the preview of the scratchpad through the rule steps, the scratchpad's
// focus reported to the settings feature, and the section picker.
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>

#include "ui/common/SegmentedPicker.h"
#include "ui/settings/preferences/SettingsPageHarness.h"
#include "ui/transforms/WordRemappingsView.h"

namespace dictova::testing {
namespace {

using Feature = SettingsFeature;

// Puts rules and scratchpad text into a WordRemappingsView and checks the preview, the text bound
// back into the state and the focus reports. The two builders give each rule a random id, since
// these tests care only about its text and flag. The preview cases set the rules before the view
// is built, so they check its first rendering; the other tests act on a live view and read the
// action log after each step.
WordRemoval removal(std::string pattern, bool enabled = true) {
    return {Uuid::random(), enabled, std::move(pattern)};
}
// The flag comes last here so that it can default, although the struct takes it second, right
// after the id.
WordRemapping remapping(std::string match, std::string replacement, bool enabled = true) {
    return {Uuid::random(), enabled, std::move(match), std::move(replacement)};
}

// sendEvent() delivers before it returns, so the result can be checked on the next line and the
// window need not be active.
void focus(QWidget& widget, QEvent::Type type) {
    QFocusEvent event(type, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&widget, &event);
}

class Transforms : public SettingsPageTest {};

TEST_F(Transforms, PreviewAppliesTheRuleStepsAndShowsADashOnlyForNothing) {
    struct Case {
        const char* name;
        std::string text;
        bool removalsOn;
        std::vector<WordRemoval> removals;
        std::vector<WordRemapping> remappings;
        std::string shown;
    };
    // The dash stands only for an empty result: removing "um" from "um" gives it, while three
    // spaces are shown as they are. Remappings run on each other's output, so "cat" becomes "dog"
    // and then "fox". A pattern that does not compile and a blank match leave the text unchanged.
    const std::vector<Case> cases = {
        {"empty", "", true, {}, {}, "—"},
        {"all removed", "um", true, {removal("um")}, {}, "—"},
        {"only blanks", "   ", true, {removal("um")}, {remapping("a", "b")}, "   "},
        {"removals off", "um hello", false, {removal("um")}, {remapping("hello", "hi")}, "um hi"},
        {"removals on", "um hello", true, {removal("um")}, {remapping("hello", "hi")}, "hi"},
        {"disabled rules",
         "um hello",
         true,
         {removal("um", false)},
         {remapping("hello", "hi", false)},
         "um hello"},
        {"invalid pattern", "so (this", true, {removal("(")}, {}, "so (this"},
        {"blank match", "hello", true, {}, {remapping("  ", "x")}, "hello"},
        {"remappings in order",
         "cat",
         true,
         {},
         {remapping("cat", "dog"), remapping("dog", "fox")},
         "fox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases share one fixture, so each sets all three fields and inherits nothing from
        // the case before.
        setSettings([&](DictovaSettings& s) {
            s.wordRemovalsEnabled = c.removalsOn;
            s.wordRemovals = c.removals;
            s.wordRemappings = c.remappings;
        });
        SettingsFeature::State state;
        state.remappingScratchpadText = c.text;
        WordRemappingsView view(makeStore(state));
        EXPECT_EQ(view.preview().text().toStdString(), c.shown);
    }
}

TEST_F(Transforms, TypingInTheScratchpadBindsTheTextAndUpdatesThePreview) {
    setSettings([](DictovaSettings& s) {
        s.wordRemovalsEnabled = true;
        s.wordRemovals = {removal("um")};
        s.wordRemappings = {};
    });
    WordRemappingsView view(makeStore());
    EXPECT_EQ(view.preview().text(), QString::fromUtf8("—"));
    view.scratchpad().setText("um well");
    // setText() does not emit textEdited, so the test emits it as real typing would. That gives
    // exactly one bound write.
    emit view.scratchpad().textEdited("um well");
    EXPECT_EQ(boundFields(), std::vector<std::string>{"remappingScratchpadText"});
    EXPECT_EQ(host->state().settings.remappingScratchpadText, "um well");
    EXPECT_EQ(view.preview().text(), "well");
    // This post arrives later through the main loop, so it has to be waited for.
    ASSERT_TRUE(settleUntil([&] { return log.contains("post(UpdateAppMode)"); }));

    // Switching the list keeps the text and its preview.
    EXPECT_EQ(view.activeSection(), ModificationSection::removals);
    EXPECT_EQ(view.sectionPicker().selection(), QString("removals"));
    view.sectionPicker().onChoose("remappings");
    EXPECT_EQ(view.activeSection(), ModificationSection::remappings);
    EXPECT_FALSE(view.removalsBox().isVisibleTo(&view));
    EXPECT_TRUE(view.remappingsBox().isVisibleTo(&view));
    EXPECT_EQ(view.scratchpad().text(), "um well");
    EXPECT_EQ(view.preview().text(), "well");
}

TEST_F(Transforms, ScratchpadFocusIsReportedOnChangesAndClearedWhenThePageGoes) {
    // Rebuilds the whole sequence from the log on each call, so the expected lists grow until the
    // log is cleared.
    auto focusReports = [&] {
        std::vector<bool> reports;
        for (const auto& action : sent<Feature::SetRemappingScratchpadFocused>()) {
            reports.push_back(action.focused);
        }
        return reports;
    };
    // Both pages below use this one store, so their reports go to the same log.
    auto store = makeStore();
    {
        WordRemappingsView view(store);
        // The page must be shown first, or the later hide() would change nothing and send no hide
        // event.
        view.show();
        EXPECT_TRUE(focusReports().empty());  // the initial value is not reported
        focus(view.scratchpad(), QEvent::FocusIn);
        EXPECT_EQ(focusReports(), std::vector<bool>{true});
        EXPECT_TRUE(isRemappingScratchpadFocused().get());
        focus(view.scratchpad(), QEvent::FocusOut);
        focus(view.scratchpad(), QEvent::FocusIn);
        EXPECT_EQ(focusReports(), (std::vector<bool>{true, false, true}));
        // Leaving the tab hides the page: the flag is cleared once.
        view.hide();
        EXPECT_EQ(focusReports(), (std::vector<bool>{true, false, true, false}));
        EXPECT_FALSE(isRemappingScratchpadFocused().get());
    }
    // Destroying a page that was already hidden adds no fifth report.
    EXPECT_EQ(focusReports().size(), 4u);

    // A page destroyed while shown (the main window drops it) clears the flag too.
    log.actions.clear();
    {
        WordRemappingsView view(store);
        view.show();
        focus(view.scratchpad(), QEvent::FocusIn);
    }
    // The log was cleared, so this list covers the second page alone; its false can only come from
    // the destruction, as no FocusOut or hide() was sent.
    EXPECT_EQ(focusReports(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(isRemappingScratchpadFocused().get());
}

}  // namespace
}  // namespace dictova::testing
