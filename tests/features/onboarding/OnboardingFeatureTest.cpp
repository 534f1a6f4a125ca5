/*
 * Tests the onboarding step that picks the interface language: showing the screen proposes one
 * from the environment, and continuing stores it. A selection lives in the feature's state until
 * ContinueButtonTapped, which writes the language and the completed flag to the shared settings
 * and leads to OnboardingCompleted.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "arch/TestStore.h"
#include "support/TestHome.h"
#include "features/onboarding/OnboardingFeature.h"
#include "support/ScopedEnvironment.h"

namespace dictova::testing {
namespace {

using Feature = OnboardingFeature;
using State = Feature::State;

class OnboardingTest : public ::testing::Test {
  protected:
    // The body runs before the member home is destroyed, so the shared values are dropped while
    // their folder still exists and do not reach the next test.
    ~OnboardingTest() override { resetSharedValuesForTesting(); }
    TestHome home;
};

TEST_F(OnboardingTest, ShowingTheScreenPreselectsThePreferredLanguage) {
    struct Case {
        std::string languages;
        UILanguage expected;
    };
    // "ru" alone ends at zhHant, but "ru:pt_BR" moves on to its second entry and gives ptBR, so
    // the fallback applies only once the list is exhausted.
    const std::vector<Case> cases{
        {"ko_KR", UILanguage::ko}, {"ru", UILanguage::zhHant},    {"ru:pt_BR", UILanguage::ptBR},
        {"en_US", UILanguage::en}, {"zh_TW", UILanguage::zhHant},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages);
        // The preferred languages come from LANGUAGE, then the locale variables.
        ScopedEnvironment environment;
        // Without this the locale of the machine running the test could answer for "ru".
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            environment.set(name, nullptr);
        }
        environment.set("LANGUAGE", c.languages.c_str());
        TestStore<Feature> store(State{});
        store.send(Feature::Task{}, [&](State& s) { s.selectedLanguage = c.expected; });
    }
}

TEST_F(OnboardingTest, ContinueSavesTheLanguageAndTheFlagInOneWrite) {
    TestStore<Feature> store(State{});
    std::vector<DictovaSettings> seen;
    // Subscribed before the first action, so a separate write for the language or the flag would
    // show up as a second entry in seen.
    auto subscription = dictovaSettings().subscribe(
        [&](const DictovaSettings& settings) { seen.push_back(settings); });

    store.send(Feature::SelectLanguage{UILanguage::ja},
               [](State& s) { s.selectedLanguage = UILanguage::ja; });
    EXPECT_FALSE(dictovaSettings().get().hasCompletedOnboarding) << "a selection saved early";
    store.send(Feature::ContinueButtonTapped{});
    store.receive(Feature::OnboardingCompleted{});

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].uiLanguage, "ja");
    EXPECT_TRUE(seen[0].hasCompletedOnboarding);
    // The order matters: the flush puts the pending write on disk, and the reset then drops the
    // values in memory, so the next get has to read the file.
    flushSharedWrites();
    resetSharedValuesForTesting();
    EXPECT_EQ(dictovaSettings().get().uiLanguage, "ja") << "not on disk";
}

}  // namespace
}  // namespace dictova::testing
