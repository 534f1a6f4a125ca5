// The settings page: which places it shows, and the feature's task while it is on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>

#include <memory>
#include <variant>
#include <vector>

#include "ui/settings/page/SettingsView.h"
#include "ui/settings/sections/LanguageSectionViews.h"
#include "ui/settings/sections/MicrophoneSelectionSectionView.h"
#include "ui/settings/sections/SettingsHost.h"

namespace dictova::testing {
namespace {

using Status = PermissionStatus;
using Action = SettingsFeature::Action;

// The state in which no permission is missing, used as the default page and as the last step back
// from a missing one. The order of the three matters: the first is the microphone, since setting
// it to notDetermined is what takes the microphone selection away in the tests below.
constexpr SettingsPermissions allGranted{Status::granted, Status::granted, Status::granted};

// The rule takes two strings, so it is checked without a page. Cloud shows the place even for a
// parakeet model, system hides it even for a whisper one, and another mode leaves it to the
// model's name. Both strings match by exact case: "Cloud" is no cloud mode and falls through to
// the parakeet name, which hides the place, while "Parakeet-tdt" is not taken for a parakeet model
// and shows it.
TEST(SettingsPage, OutputLanguageRule) {
    struct Case {
        const char* mode;
        const char* model;
        bool shown;
    };
    const Case cases[] = {
        {"local", "parakeet-tdt-0.6b-v3-coreml", false},
        {"cloud", "parakeet-tdt-0.6b-v3-coreml", true},
        {"local", "openai_whisper-large-v3-v20240930", true},
        {"system", "openai_whisper-large-v3-v20240930", false},
        {"local", "qwen3-asr-0.6b-int8-coreml", false},
        {"local", "qwen3asr", true},
        {"local", "Parakeet-tdt", true},
        {"system", "parakeetx", false},
        {"Cloud", "parakeet-tdt-0.6b-v3-coreml", false},
        {"sideways", "openai_whisper-base", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " / " + c.model);
        EXPECT_EQ(showsOutputLanguage(c.mode, c.model), c.shown);
    }
}

// Runs the whole page over the fixture's store and looks at it from two sides: the places it lists
// as shown, and the actions it sent. Taking the sent actions empties the record, so each check
// covers what happened since the one before.
class SettingsPageView : public SettingsHostTest {
  protected:
    // Shows the page and settles before returning, because the feature's task belongs to a page on
    // screen. The caller owns the page, and destroying it is how a test leaves the tab.
    std::unique_ptr<SettingsView> makePage(SettingsPermissions permissions = allGranted) {
        auto page = std::make_unique<SettingsView>(store, permissions, false);
        page->resize(520, 700);
        page->show();
        settle();
        return page;
    }
    // The feature's start-up task and its cancellation, as the page sent them; the sections
    // and model views inside send their own appearance actions besides.
    std::vector<Action> takeSentTasks() {
        std::vector<Action> tasks;
        // The taken list lives until the loop ends, so its actions can be moved out. The other
        // actions are dropped here and cannot be asked for afterwards.
        for (Action& action : takeSent()) {
            if (std::holds_alternative<SettingsFeature::Task>(action) ||
                std::holds_alternative<SettingsFeature::TaskCancelled>(action)) {
                tasks.push_back(std::move(action));
            }
        }
        return tasks;
    }
    // Goes by the type of the places the page lists, not by the visibility of a widget, so a
    // section that exists but is not listed counts as absent.
    template <class Section>
    static bool shows(const SettingsView& page) {
        for (QWidget* place : page.shownPlaces()) {
            if (dynamic_cast<Section*>(place) != nullptr) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(SettingsPageView, AllGrantedGoesFromInterfaceLanguageStraightToTheModel) {
    auto page = makePage();
    const auto shown = page->shownPlaces();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_NE(dynamic_cast<InterfaceLanguageSectionView*>(shown[0]), nullptr);
    // Compared by address: it has to be this page's own model section, not just one of that type.
    EXPECT_EQ(shown[1], &page->modelSection());
    EXPECT_FALSE(shows<LanguageSectionView>(*page));
}

TEST_F(SettingsPageView, OptionalPlacesFollowPermissionsDevicesAndMode) {
    auto page = makePage({Status::granted, Status::denied, Status::granted});
    EXPECT_TRUE(shows<PermissionsSectionView>(*page));
    // Microphone granted, but no devices listed yet.
    EXPECT_FALSE(shows<MicrophoneSelectionSectionView>(*page));
    change([](SettingsFeature::State& s) { s.availableInputDevices = {{"usb", "USB Mic"}}; });
    EXPECT_TRUE(shows<MicrophoneSelectionSectionView>(*page));

    // The USB microphone is still listed, so the selection goes away because of the permission
    // alone. The second permission is granted in the same step, so what keeps the permissions
    // section up is now the microphone.
    page->setPermissions({Status::notDetermined, Status::granted, Status::granted});
    settle();
    EXPECT_TRUE(shows<PermissionsSectionView>(*page));
    EXPECT_FALSE(shows<MicrophoneSelectionSectionView>(*page));
    page->setPermissions(allGranted);
    settle();
    EXPECT_FALSE(shows<PermissionsSectionView>(*page));

    setSettings([](DictovaSettings& s) { s.transcriptionMode = "cloud"; });
    EXPECT_TRUE(shows<LanguageSectionView>(*page));
}

TEST_F(SettingsPageView, TaskRunsWhileThePageIsShown) {
    auto page = makePage();
    // Comparing the whole list also proves that the task was sent just once.
    EXPECT_EQ(takeSentTasks(), std::vector<Action>{SettingsFeature::Task{}});
    page.reset();
    settle();
    EXPECT_EQ(takeSentTasks(), std::vector<Action>{SettingsFeature::TaskCancelled{}});

    // Coming back to the tab builds a new page, which starts the task again.
    page = makePage();
    // The new page's start has not been taken yet, so it leads the list below: a task from
    // building the page, a cancellation from hiding it, a task from showing it again.
    page->hide();
    page->show();
    settle();
    EXPECT_EQ(takeSentTasks(),
              (std::vector<Action>{SettingsFeature::Task{}, SettingsFeature::TaskCancelled{},
                                   SettingsFeature::Task{}}));
}

// The model section and the AI enhance section both explain the keyring before a first key is
// saved; on the page, the user sees that explanation once, and its button still dismisses it.
TEST_F(SettingsPageView, TheKeyringExplanationIsOneDialog) {
    auto page = makePage();
    // Searches the top-level widgets of the whole application, so a second box is found whichever
    // section opened it. A box that still exists but has been closed is left out.
    const auto openBoxes = [] {
        std::vector<QMessageBox*> boxes;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                boxes.push_back(box);
            }
        }
        return boxes;
    };
    // Drops what the page sent while coming up, so that the full comparison below sees the
    // dismissals alone.
    takeSent();
    change([](SettingsFeature::State& s) { s.showKeychainExplanation = true; });
    settle();
    const auto boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text(), "Keyring Access");

    boxes[0]->buttons().front()->click();
    settle();
    EXPECT_TRUE(openBoxes().empty());
    // The one box answers for both sections, so a single click sends the dismissal twice, and the
    // second one must leave the flag cleared.
    EXPECT_EQ(takeSent(), (std::vector<Action>{SettingsFeature::DismissKeychainExplanation{},
                                               SettingsFeature::DismissKeychainExplanation{}}));
    EXPECT_FALSE(state().showKeychainExplanation);
}

}  // namespace
}  // namespace dictova::testing
