// The sound, language, microphone and permissions sections.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <cmath>
#include <utility>

#include "ui/common/Card.h"
#include "ui/common/ElidingLabel.h"
#include "ui/common/Localization.h"
#include "ui/settings/sections/LanguageSectionViews.h"
#include "ui/settings/sections/MicrophoneSelectionSectionView.h"
#include "ui/settings/sections/PermissionsSectionView.h"
#include "ui/settings/sections/SettingsHost.h"
#include "ui/settings/sections/SoundSectionView.h"

namespace dictova::testing {
namespace {

using Action = SettingsFeature::Action;
using Status = PermissionStatus;

// Tests the sound, language, microphone and permissions sections. Rules that need no widget, such
// as volume conversion, the default device's label and the combined hotkey status, are plain
// functions run against fixed values. The widget tests build a view on the host's store, imitate
// the user's input, call settle(), and then read the settings, the labels or the log of sent
// actions. Device lists, languages and hotkey reports are put into the state with change(),
// because the host runs no effects that could supply them.
TEST(SoundSection, StoredVolumeReadsAsSliderAndPercent) {
    struct Case {
        double stored;
        double slider;
        const char* percent;
    };
    // The stored volume runs from 0 to 0.2 and is shown as a share of 0.2: 0.05 / 0.2 = 0.25, or
    // 25%. Values outside the range are clamped, and NaN reads as the loudest. The label rounds to
    // whole percents: 0.001 gives 0.5% and shows 1%, while 0.0009 gives 0.45% and shows 0%.
    const Case cases[] = {
        {0.2, 1.0, "100%"},   {0.1, 0.5, "50%"},           {0.05, 0.25, "25%"},
        {0.001, 0.005, "1%"}, {0.0009, 0.0045, "0%"},      {0.5, 1.0, "100%"},
        {-0.1, 0.0, "0%"},    {std::nan(""), 1.0, "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // The tolerance absorbs floating-point rounding, since values such as 0.0009 have no exact
        // binary form.
        EXPECT_NEAR(SoundVolume::sliderValue(c.stored), c.slider, 1e-12);
        EXPECT_EQ(SoundVolume::percentLabel(c.stored), QString(c.percent));
    }
}

// The reverse conversion multiplies by 0.2, so 0.5 stores 0.1. It clamps as well, and NaN again
// means the loudest. The two directions therefore undo each other only within the range: a stored
// 0.5 reads as 1.0 and would be written back as 0.2.
TEST(SoundSection, SliderPositionStoresAtMostTheLoudest) {
    struct Case {
        double slider;
        double stored;
    };
    const Case cases[] = {{0.0, 0.0}, {0.5, 0.1},  {1.0, 0.2},
                          {1.5, 0.2}, {-1.0, 0.0}, {std::nan(""), 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        EXPECT_NEAR(SoundVolume::storedValue(c.slider), c.stored, 1e-12);
    }
}

// A suite name of its own, because GoogleTest does not let TEST and TEST_F share one and the table
// tests above already use SoundSection.
class SoundSectionWidget : public SettingsHostTest {};

TEST_F(SoundSectionWidget, SliderWritesAndFollowsTheToggle) {
    SoundSectionView view(store);
    view.show();
    settle();
    EXPECT_EQ(view.percentLabel().text(), "100%");
    // triggerAction() emits actionTriggered as a key press on the slider would, which setValue()
    // does not.
    view.volumeSlider().triggerAction(QAbstractSlider::SliderToMinimum);
    settle();
    EXPECT_EQ(settings().soundEffectsVolume, 0.0);
    EXPECT_EQ(view.percentLabel().text(), "0%");

    view.effectsToggle().click();
    settle();
    EXPECT_FALSE(settings().soundEffectsEnabled);
    // Switching the effects off disables the slider but leaves the volume and its label as they
    // were.
    EXPECT_FALSE(view.volumeSlider().isEnabled());
    EXPECT_EQ(view.percentLabel().text(), "0%");
    // The log has not been cleared in this test, so its front is the earliest action, the slider's
    // write, and not the toggle's.
    EXPECT_EQ(described().front(), "binding(dictovaSettings.soundEffectsVolume: 0)");
}

// German, French and Spanish put a space between a number and its percent sign.
TEST_F(SoundSectionWidget, PercentIsWrittenAsTheInterfaceLanguageWritesIt) {
    SoundSectionView view(store);
    view.show();
    settle();
    const std::pair<const char*, const char*> rows[] = {
        {"de", "100\u00a0%"}, {"fr", "100\u00a0%"}, {"ja", "100%"}, {"en", "100%"}};
    for (const auto& [language, percent] : rows) {
        // The language changes while the view is open, so the existing label has to be rewritten.
        // The fixture's constructor applies English again before each test, so the last language
        // does not carry over.
        Localization::apply(language);
        settle();
        EXPECT_EQ(view.percentLabel().text().toStdString(), percent) << language;
    }
}

class LanguageSection : public SettingsHostTest {};

TEST_F(LanguageSection, InterfaceLanguagesInOrderAndUnknownValueSelectsNothing) {
    InterfaceLanguageSectionView view(store);
    // Asserted first, since the fixed indices below, up to 12, rely on this count.
    ASSERT_EQ(view.picker().count(), 13);
    EXPECT_EQ(view.picker().itemData(0).toString(), "zh-Hant");
    EXPECT_EQ(view.picker().itemText(0), "🇹🇼 繁體中文");
    EXPECT_EQ(view.picker().itemData(12).toString(), "pt-PT");
    EXPECT_EQ(view.picker().selection(), QString("zh-Hant"));

    // An unknown stored code leaves the picker without a selection, and a choice made from there
    // must still be written.
    setSettings([](DictovaSettings& s) { s.uiLanguage = "xx"; });
    EXPECT_EQ(view.picker().selection(), std::nullopt);
    view.picker().setCurrentIndex(1);
    view.picker().activated(1);
    settle();
    EXPECT_EQ(settings().uiLanguage, "en");
}

// Automatic is the absence of a code. Choosing it resets the optional, and the key then disappears
// from the JSON text instead of being written with an empty value.
TEST_F(LanguageSection, AutomaticLeavesOutputLanguageOutOfTheFile) {
    setSettings([](DictovaSettings& s) { s.outputLanguage = "ja"; });
    change([](SettingsFeature::State& s) {
        s.languages = {{std::nullopt, "Auto-detect"}, {"en", "English"}, {"ja", "日本語"}};
    });
    LanguageSectionView view(store);
    EXPECT_EQ(view.picker().count(), 3);
    EXPECT_EQ(view.picker().itemText(2), "日本語");
    // The picker's selection is a string; outputLanguageCode() turns it back into the optional
    // code that the settings hold.
    EXPECT_EQ(outputLanguageCode(*view.picker().selection()), std::optional<std::string>("ja"));
    // Checked while "ja" is stored, so that the key's absence at the end proves it was removed and
    // not that it is never written.
    ASSERT_NE(settings().toJsonText().find("\"outputLanguage\""), std::string::npos);

    view.picker().setCurrentIndex(0);
    view.picker().activated(0);
    settle();
    EXPECT_EQ(settings().outputLanguage, std::nullopt);
    EXPECT_EQ(settings().toJsonText().find("\"outputLanguage\""), std::string::npos);
}

// Opening the section must not replace a code it cannot show: the picker has no selection, yet
// "tlh" stays in the settings.
TEST_F(LanguageSection, AStoredCodeOutsideTheListIsKept) {
    setSettings([](DictovaSettings& s) { s.outputLanguage = "tlh"; });
    change([](SettingsFeature::State& s) {
        s.languages = {{std::nullopt, "Auto"}, {"en", "English"}};
    });
    LanguageSectionView view(store);
    EXPECT_EQ(view.picker().selection(), std::nullopt);
    EXPECT_EQ(settings().outputLanguage, std::optional<std::string>("tlh"));
    // Neither setSettings() nor change() is logged as sent, so an empty log speaks for the view
    // alone.
    EXPECT_TRUE(takeSent().empty());
}

class MicrophoneSection : public SettingsHostTest {};

TEST(MicrophoneSectionLabel, SystemDefaultLabel) {
    EXPECT_EQ(systemDefaultLabel(std::nullopt), "System Default");
    // An empty name counts as a missing one, which avoids a label ending in empty parentheses.
    EXPECT_EQ(systemDefaultLabel(""), "System Default");
    EXPECT_EQ(systemDefaultLabel("Built-in Audio"), "System Default (Built-in Audio)");
}

TEST_F(MicrophoneSection, OptionsWarningAndRefresh) {
    change([](SettingsFeature::State& s) {
        // Both devices carry the same name, so only their IDs tell them apart; picking the last
        // entry has to store "usb-2".
        s.availableInputDevices = {{"usb-1", "USB Mic"}, {"usb-2", "USB Mic"}};
        s.defaultInputDeviceName = "USB Mic";
    });
    MicrophoneSelectionSectionView view(store);
    view.show();
    settle();
    // Two devices and the system default, which comes first and is selected while no microphone is
    // pinned.
    ASSERT_EQ(view.picker().count(), 3);
    EXPECT_EQ(view.picker().itemText(0), "System Default (USB Mic)");
    EXPECT_EQ(view.picker().itemText(1), "USB Mic");
    EXPECT_EQ(view.picker().itemText(2), "USB Mic");
    EXPECT_EQ(view.picker().currentIndex(), 0);
    EXPECT_FALSE(view.warning().isVisibleTo(&view));

    view.picker().setCurrentIndex(2);
    view.picker().activated(2);
    settle();
    EXPECT_EQ(settings().selectedMicrophoneID, std::optional<std::string>("usb-2"));

    // Unplugged: the pin stays, the warning shows.
    change([](SettingsFeature::State& s) { s.availableInputDevices = {{"usb-1", "USB Mic"}}; });
    // The pinned device is gone from the list, so the picker selects nothing rather than jumping
    // to the default or to the other device of the same name.
    EXPECT_EQ(view.picker().selection(), std::nullopt);
    EXPECT_TRUE(view.warning().isVisibleTo(&view));
    EXPECT_EQ(settings().selectedMicrophoneID, std::optional<std::string>("usb-2"));
    // Clears the log so that the refresh button's action stands alone; its effect does not run, so
    // the device list stays as the test set it.
    takeSent();
    view.refreshButton().click();
    settle();
    EXPECT_EQ(takeSent(), std::vector<Action>{SettingsFeature::LoadAvailableInputDevices{}});
}

// The identity joins the device IDs in list order, so the same devices in another order count as a
// different list.
TEST_F(MicrophoneSection, ReorderedListChangesThePickerIdentity) {
    change([](SettingsFeature::State& s) { s.availableInputDevices = {{"a", "A"}, {"b", "B"}}; });
    const auto before = presentMicrophoneSection(state()).identity;
    change([](SettingsFeature::State& s) { s.availableInputDevices = {{"b", "B"}, {"a", "A"}}; });
    EXPECT_EQ(before, "a|b");
    EXPECT_EQ(presentMicrophoneSection(state()).identity, "b|a");
}

TEST(PermissionsSection, CombinedHotkeyStatus) {
    struct Case {
        Status accessibility;
        Status inputMonitoring;
        Status combined;
    };
    // A denial on either side outweighs everything else, then an undecided status; the result is
    // granted only when both are. Undecided with denied thus gives denied, and undecided with
    // granted gives undecided.
    const Case cases[] = {
        {Status::granted, Status::granted, Status::granted},
        {Status::denied, Status::granted, Status::denied},
        {Status::granted, Status::denied, Status::denied},
        {Status::notDetermined, Status::denied, Status::denied},
        {Status::granted, Status::notDetermined, Status::notDetermined},
        {Status::notDetermined, Status::notDetermined, Status::notDetermined},
        {Status::notDetermined, Status::granted, Status::notDetermined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(description(c.accessibility)) + "/" +
                     std::string(description(c.inputMonitoring)));
        EXPECT_EQ(combinedHotkeyPermission(c.accessibility, c.inputMonitoring), c.combined);
    }
}

class PermissionsSectionWidget : public SettingsHostTest {};

TEST_F(PermissionsSectionWidget, GrantButtonsAndNotice) {
    change([](SettingsFeature::State& s) {
        s.hotkeyPermissionState.set({Status::granted, Status::denied, {}});
    });
    // These statuses decide the cards, while the hotkey report set above decides the notice. Of
    // the two that make up the hotkey permission one is granted and one denied, which combines to
    // denied, so the accessibility card offers its button.
    PermissionsSectionView view(store, {Status::denied, Status::granted, Status::denied});
    view.resize(520, 300);
    view.show();
    settle();
    const auto& microphone = view.microphoneCard();
    const auto& accessibility = view.accessibilityCard();
    EXPECT_TRUE(microphone.grant->isVisibleTo(&view));
    EXPECT_FALSE(microphone.granted->isVisibleTo(&view));
    EXPECT_TRUE(accessibility.grant->isVisibleTo(&view));
    EXPECT_TRUE(view.inputMonitoringNotice().isVisibleTo(&view));
    EXPECT_FALSE(accessibility.explanation->text().isEmpty());

    microphone.grant->click();
    accessibility.grant->click();
    view.openInputMonitoringButton().click();
    settle();
    // Three clicks give four actions: the accessibility card's button asks for accessibility and
    // input monitoring together, and the notice's button asks for input monitoring again.
    EXPECT_EQ(takeSent(), (std::vector<Action>{SettingsFeature::RequestMicrophone{},
                                               SettingsFeature::RequestAccessibility{},
                                               SettingsFeature::RequestInputMonitoring{},
                                               SettingsFeature::RequestInputMonitoring{}}));

    // The notice follows the key monitor's report, not the statuses the page was given.
    change([](SettingsFeature::State& s) {
        s.hotkeyPermissionState.set({Status::granted, Status::granted, {}});
    });
    EXPECT_FALSE(view.inputMonitoringNotice().isVisibleTo(&view));
    // The card keeps its button because the statuses passed to the constructor have not changed.
    EXPECT_TRUE(accessibility.grant->isVisibleTo(&view));
}

// A narrow page keeps each card's title on one line and ends it in "…"; a wide one shows it
// whole.
// Narrow, the cards stand one above the other rather than cut their titles short.
TEST_F(PermissionsSectionWidget, CardTitlesStayWholeOnOneLineAsTheCardsStack) {
    PermissionsSectionView view(store, {Status::denied, Status::denied, Status::denied});
    for (const auto& [width, stacked] : {std::pair{200, true}, std::pair{900, false}}) {
        SCOPED_TRACE(width);
        view.resize(width, 600);
        view.show();
        // Lets the layout take on the new width before positions and titles are read.
        settle();
        // Cards side by side start at the same height, so a larger y for the accessibility card
        // means it stands below the microphone card.
        EXPECT_EQ(view.accessibilityCard().card->y() > view.microphoneCard().card->y(), stacked);
        for (const auto* card : {&view.microphoneCard(), &view.accessibilityCard()}) {
            const ElidingLabel& title = *card->title;
            EXPECT_FALSE(title.fullText().isEmpty());
            EXPECT_EQ(title.wordWrap(), false);
            EXPECT_LE(title.fontMetrics().horizontalAdvance(title.text()), title.width());
            // text() is what the label currently shows and fullText() the whole title. Equality
            // rules out an elided title, and the width check above rules out one that is whole but
            // too wide for its label.
            EXPECT_EQ(title.text(), title.fullText());
        }
    }
}

}  // namespace
}  // namespace dictova::testing
