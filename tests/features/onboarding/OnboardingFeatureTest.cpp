#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "arch/TestStore.h"
#include "core/files/TestHome.h"
#include "features/onboarding/OnboardingFeature.h"

namespace dictova::testing {
namespace {

using Feature = OnboardingFeature;
using State = Feature::State;

// Sets the locale variables the preferred languages come from, and puts them back after.
class ScopedLanguages {
  public:
    explicit ScopedLanguages(const std::string& language) {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        ::setenv("LANGUAGE", language.c_str(), 1);
    }
    ~ScopedLanguages() {
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (saved_[i]) {
                ::setenv(names[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(names[i]);
            }
        }
    }
    ScopedLanguages(const ScopedLanguages&) = delete;
    ScopedLanguages& operator=(const ScopedLanguages&) = delete;

  private:
    static constexpr const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved_;
};

class OnboardingTest : public ::testing::Test {
  protected:
    ~OnboardingTest() override { resetSharedValuesForTesting(); }
    TestHome home;
};

TEST_F(OnboardingTest, ShowingTheScreenPreselectsThePreferredLanguage) {
    struct Case {
        std::string languages;
        UILanguage expected;
    };
    const std::vector<Case> cases{
        {"ko_KR", UILanguage::ko}, {"ru", UILanguage::zhHant},    {"ru:pt_BR", UILanguage::ptBR},
        {"en_US", UILanguage::en}, {"zh_TW", UILanguage::zhHant},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages);
        ScopedLanguages languages(c.languages);
        TestStore<Feature> store(State{});
        store.send(Feature::Task{}, [&](State& s) { s.selectedLanguage = c.expected; });
    }
}

TEST_F(OnboardingTest, ContinueSavesTheLanguageAndTheFlagInOneWrite) {
    TestStore<Feature> store(State{});
    std::vector<DictovaSettings> seen;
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
    flushSharedWrites();
    resetSharedValuesForTesting();
    EXPECT_EQ(dictovaSettings().get().uiLanguage, "ja") << "not on disk";
}

}  // namespace
}  // namespace dictova::testing
