// The General and History sections over the settings store: which way each control writes
// (the record's binding, which tells the application, or the feature's own action, which does
// not), the caption size label and preview, and the history limit picker.
#include <QCheckBox>
#include <QLabel>
#include <QSlider>

#include <cmath>
#include <limits>
#include <utility>

#include "ui/common/FormSection.h"
#include "ui/common/Localization.h"
#include "ui/common/MenuPicker.h"
#include "ui/settings/preferences/GeneralSectionView.h"
#include "ui/settings/preferences/HistorySectionView.h"
#include "ui/settings/preferences/NotchCapsuleFontPreview.h"
#include "ui/settings/preferences/SettingsPageHarness.h"

namespace dictova::testing {
namespace {

using Feature = SettingsFeature;

// The tests put a value in the settings, build the section over a store and work or read its
// controls. The action log then tells a bound write from an action of the feature's own, and the
// log of posts tells whether the application heard of it.
class GeneralSection : public SettingsPageTest {};

// One row of the table: how to work a control, and the traces its write has to leave in the action
// log and the settings.
struct WritePath {
    const char* control;
    std::function<void(GeneralSectionView&)> change;
    // The bound settings field, or empty when the control sends an action of its own.
    std::string boundField;
    // True only after the change, starting from the defaults. That is why some rows test for off
    // and others for on: the Dock icon starts on and one click clears it, while opening on login
    // starts off.
    std::function<bool(const DictovaSettings&)> stored;
};

TEST_F(GeneralSection, EachControlWritesThroughItsOwnPathAndOnlyBindingsTellTheApplication) {
    const std::vector<WritePath> cases = {
        {"Open on Login", [](auto& view) { view.openOnLoginToggle().click(); }, "",
         [](const DictovaSettings& s) { return s.openOnLogin; }},
        {"Show Dock Icon", [](auto& view) { view.showDockIconToggle().click(); },
         "dictovaSettings.showDockIcon", [](const DictovaSettings& s) { return !s.showDockIcon; }},
        {"Use clipboard", [](auto& view) { view.useClipboardPasteToggle().click(); },
         "dictovaSettings.useClipboardPaste",
         [](const DictovaSettings& s) { return !s.useClipboardPaste; }},
        {"Copy to clipboard", [](auto& view) { view.copyToClipboardToggle().click(); },
         "dictovaSettings.copyToClipboard",
         [](const DictovaSettings& s) { return s.copyToClipboard; }},
        {"Prevent sleep", [](auto& view) { view.preventSystemSleepToggle().click(); }, "",
         [](const DictovaSettings& s) { return !s.preventSystemSleep; }},
        {"Audio behaviour", [](auto& view) { choose(view.audioBehaviorPicker(), "mute"); }, "",
         [](const DictovaSettings& s) {
             return s.recordingAudioBehavior == RecordingAudioBehavior::mute;
         }},
        {"Caption size", [](auto& view) { view.sizeSlider().setValue(21); },
         "dictovaSettings.notchCapsuleFontSize",
         [](const DictovaSettings& s) { return s.notchCapsuleFontSize == 21.0; }},
    };
    for (const auto& path : cases) {
        SCOPED_TRACE(path.control);
        // The settings outlive a single store, so the previous row's change is undone before the
        // next view reads them. Otherwise a click could start from the wrong side and the row's
        // stored check would no longer fit.
        resetSharedValuesForTesting();
        log.actions.clear();
        GeneralSectionView view(makeStore());
        // Counted once the view exists, so that posts made while building it are not put down to
        // the control.
        const int posted = log.count("post(UpdateAppMode)");
        path.change(view);
        // Both paths send exactly one action. A control that used its binding and an action of its
        // own would send two and stop here.
        ASSERT_EQ(log.actions.size(), 1u);
        if (path.boundField.empty()) {
            EXPECT_TRUE(boundFields().empty());
        } else {
            EXPECT_EQ(boundFields(), std::vector<std::string>{path.boundField});
        }
        EXPECT_TRUE(path.stored(settings()));
        if (!path.boundField.empty()) {
            // The post follows the write with a delay, so it is waited for.
            EXPECT_TRUE(settleUntil([&] { return log.count("post(UpdateAppMode)") > posted; }));
        } else {
            // That nothing is posted cannot be waited for. The main queue runs for a fixed time
            // instead, long enough for a post to turn up, and the count must not have moved.
            main->runFor(std::chrono::milliseconds(100));
            EXPECT_EQ(log.count("post(UpdateAppMode)"), posted);
        }
        // Each row gets a host of its own. The view is destroyed just after it, at the closing
        // brace.
        host.reset();
    }
}

// Covers both halves of the rule: first an action that is recorded but not carried out, then one
// that goes all the way through.
TEST_F(GeneralSection, HandMadeTogglesFollowTheStoredValueOnlyOnceTheFeatureStoredIt) {
    GeneralSectionView view(makeStore());
    // The feature is told; the switch shows what the feature then keeps.
    log.reduce = false;
    view.preventSystemSleepToggle().click();
    EXPECT_EQ(sent<Feature::TogglePreventSystemSleep>(),
              std::vector{Feature::TogglePreventSystemSleep{false}});
    // The action asked for false but was not reduced, so the stored value is still true.
    EXPECT_TRUE(settings().preventSystemSleep);
    // A change to another setting brings the view up to date. The clicked switch must then show
    // the stored true, not the false the click asked for, while the other switch takes its new
    // value.
    setSettings([](DictovaSettings& s) { s.copyToClipboard = true; });
    EXPECT_TRUE(view.preventSystemSleepToggle().isChecked());
    EXPECT_TRUE(view.copyToClipboardToggle().isChecked());

    // Lets actions reach the feature again, so that the next click leads to a registration with
    // the system.
    log.reduce = true;
    view.openOnLoginToggle().click();
    ASSERT_TRUE(settleUntil([&] { return log.contains("loginItem.register"); }));
    // The registration is logged before its outcome is stored, so the rest of the work has to
    // finish before the setting and the switch are read.
    settle();
    EXPECT_TRUE(settings().openOnLogin);
    EXPECT_TRUE(view.openOnLoginToggle().isChecked());
}

// The label cuts the fraction off, the slider rounds to a whole step and the preview keeps the
// exact size, so 13.6 gives 13pt, 14 and 13.6. Sizes outside 10 to 35 are shown at the nearer end,
// and a value that is not finite is shown as 13.
TEST_F(GeneralSection, SizeLabelSliderAndPreviewShowOneSizeInTheOfferedRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double stored;
        const char* label;
        int slider;
        double preview;
    };
    // The two huge values guard the order of the steps: the size has to be brought into range
    // before it becomes an integer. 1e19 does not fit even 64 bits, and converting such a double
    // is undefined in C++; 9.2e18 fits 64 bits but not an int.
    for (const Case& c :
         {Case{13, "13pt", 13, 13}, Case{13.6, "13pt", 14, 13.6}, Case{10, "10pt", 10, 10},
          Case{35, "35pt", 35, 35}, Case{99.9, "35pt", 35, 35}, Case{-0.5, "10pt", 10, 10},
          Case{nan, "13pt", 13, 13}, Case{inf, "13pt", 13, 13}, Case{-inf, "13pt", 13, 13},
          Case{1e19, "35pt", 35, 35}, Case{9.2e18, "35pt", 35, 35}}) {
        SCOPED_TRACE(c.stored);
        setSettings([&](DictovaSettings& s) { s.notchCapsuleFontSize = c.stored; });
        GeneralSectionView view(makeStore());
        EXPECT_EQ(view.sizeLabel().text().toStdString(), c.label);
        EXPECT_EQ(view.sizeSlider().value(), c.slider);
        EXPECT_DOUBLE_EQ(view.preview().fontSize(), c.preview);
        // Rendering the stored size is no change of it.
        EXPECT_TRUE(log.actions.empty());
        // NaN is unequal even to itself, so a plain comparison would fail although nothing
        // changed.
        if (std::isnan(c.stored)) {
            EXPECT_TRUE(std::isnan(settings().notchCapsuleFontSize));
        } else {
            // The raw value stays in the settings: 99.9 is shown as 35 and is still stored as
            // 99.9.
            EXPECT_EQ(settings().notchCapsuleFontSize, c.stored);
        }
    }
}

// German writes a size in points with a space before the unit; the label follows a change of
// the interface language.
TEST_F(GeneralSection, SizeLabelIsWrittenAsTheInterfaceLanguageWritesIt) {
    setSettings([](DictovaSettings& s) { s.notchCapsuleFontSize = 13; });
    GeneralSectionView view(makeStore());
    view.show();
    // The escape is a no-break space, which keeps the number and its unit on one line. One view
    // goes through all rows, and Korean after French checks that the space is taken out again.
    const std::pair<const char*, const char*> rows[] = {
        {"de", "13\u00a0pt"}, {"fr", "13\u00a0pt"}, {"ko", "13pt"}, {"en", "13pt"}};
    for (const auto& [language, label] : rows) {
        Localization::apply(language);
        settle();
        EXPECT_EQ(view.sizeLabel().text().toStdString(), label) << language;
    }
}

TEST_F(GeneralSection, PreviewUsesTheStoredSizeAndCutsALongTextOnOneLine) {
    setSettings([](DictovaSettings& s) { s.notchCapsuleFontSize = 13.6; });
    GeneralSectionView view(makeStore());
    EXPECT_DOUBLE_EQ(view.preview().fontSize(), 13.6);
    EXPECT_EQ(view.preview().sampleText(), QString::fromUtf8("你好世界 Hello World"));

    // A preview on its own can be given a text and a width, which the section's preview takes from
    // elsewhere.
    NotchCapsuleFontPreview preview;
    preview.setSampleText(QString(200, QChar('w')));
    preview.setFontSize(20);
    // Far too narrow for 200 letters at this size, so the text must be cut. The height is taken
    // from the hint after the font size is set, because the hint may depend on it.
    preview.resize(160, preview.sizeHint().height());
    // This is the single ellipsis character, so three separate dots would not pass.
    EXPECT_TRUE(preview.shownText().endsWith(QChar(0x2026)));
    EXPECT_FALSE(preview.shownText().contains('\n'));
}

// The same harness as for the General section, over the history settings. Here the limit is
// written through a binding, while the switch for saving sends an action.
class HistorySection : public SettingsPageTest {};

// No limit and a stored zero both select "0", but the caption goes by whether a number is stored,
// so it is shown for zero and not for none. A limit the picker does not offer, such as 75, selects
// nothing and still has its caption.
TEST_F(HistorySection, LimitPickerAndCaptionFollowTheStoredLimit) {
    struct Case {
        std::optional<std::int64_t> stored;
        std::optional<QString> selected;  // the picker's value, none when nothing is selected
        bool caption;
    };
    for (const Case& c : {Case{std::nullopt, "0", false}, Case{50, "50", true},
                          Case{75, std::nullopt, true}, Case{0, "0", true}}) {
        // Names the case without a limit as -1 in a failure message, since 0 is a case of its own.
        SCOPED_TRACE(c.stored.value_or(-1));
        setSettings([&](DictovaSettings& s) { s.maxHistoryEntries = c.stored; });
        HistorySectionView view(makeStore());
        EXPECT_EQ(view.limitPicker().selection(), c.selected);
        EXPECT_EQ(view.limitCaption().isVisibleTo(&view), c.caption);
        EXPECT_TRUE(view.savedItems().isVisibleTo(&view));
        EXPECT_TRUE(view.section().footer().isEmpty());
    }
}

TEST_F(HistorySection, ChoosingALimitBindsTheRecordAndUnlimitedStoresNone) {
    HistorySectionView view(makeStore());
    choose(view.limitPicker(), "200");
    EXPECT_EQ(settings().maxHistoryEntries, std::optional<std::int64_t>(200));
    EXPECT_TRUE(view.limitCaption().isVisibleTo(&view));
    // The picker's "0" stands for unlimited and is stored as no value, not as the number zero, so
    // the caption goes away too.
    choose(view.limitPicker(), "0");
    EXPECT_EQ(settings().maxHistoryEntries, std::nullopt);
    EXPECT_FALSE(view.limitCaption().isVisibleTo(&view));
    // Both choices go through the same field, including the one that clears it.
    EXPECT_EQ(boundFields(), (std::vector<std::string>{"dictovaSettings.maxHistoryEntries",
                                                       "dictovaSettings.maxHistoryEntries"}));
}

TEST_F(HistorySection, SwitchingHistoryOffHidesTheItemsShowsTheFooterAndKeepsTheLimit) {
    setSettings([](DictovaSettings& s) { s.maxHistoryEntries = 100; });
    int pasteRows = 0;
    // The row for pasting the last text comes from the caller. The counter is declared before the
    // view because the factory holds a reference to it.
    HistorySectionView view(makeStore(), [&](Store<SettingsFeature>) {
        ++pasteRows;
        return std::make_unique<QLabel>("paste-last row");
    });
    EXPECT_EQ(pasteRows, 1);
    // The row sits inside the saved items, so hiding those hides it with them.
    ASSERT_NE(view.savedItems().findChild<QLabel*>(), nullptr);

    view.saveToggle().click();
    EXPECT_EQ(sent<Feature::ToggleSaveTranscriptionHistory>(),
              std::vector{Feature::ToggleSaveTranscriptionHistory{false}});
    // The switch is one of the controls that send an action, so no bound field may appear in the
    // log.
    EXPECT_TRUE(boundFields().empty());
    EXPECT_FALSE(settings().saveTranscriptionHistory);
    // Switching saving off hides the limit but does not clear it. That is what lets the picker
    // come back with 100 after the second click.
    EXPECT_EQ(settings().maxHistoryEntries, std::optional<std::int64_t>(100));
    EXPECT_FALSE(view.saveToggle().isChecked());
    EXPECT_FALSE(view.savedItems().isVisibleTo(&view));
    EXPECT_EQ(view.section().footer().toStdString(),
              "When disabled, transcriptions will not be saved and audio files will be deleted "
              "immediately after transcription.");

    view.saveToggle().click();
    EXPECT_TRUE(view.savedItems().isVisibleTo(&view));
    EXPECT_EQ(view.limitPicker().selection(), QString("100"));
    EXPECT_TRUE(view.section().footer().isEmpty());
}

}  // namespace
}  // namespace dictova::testing
