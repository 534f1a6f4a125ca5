/*
 * Checks the table of interface languages and how one is chosen for the user. Stored tags are
 * matched exactly, whereas the system's preferences are matched loosely, with a fallback when none
 * fits. The environment is first turned into an ordered list of tags, and systemPreferred then
 * picks from that list; the last test runs both steps on the real process environment.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/records/UILanguage.h"

namespace dictova {
namespace {

using ::testing::ElementsAre;

TEST(UILanguage, TagsNamesAndFlagsInTableOrder) {
    std::vector<std::string> tags;
    for (auto language : UILanguages::allCases) {
        tags.emplace_back(rawValue(language));
        // The std::type_identity argument carries no data, only the type that selects the overload
        // for UILanguage.
        EXPECT_EQ(fromRawValue(std::type_identity<UILanguage>{}, rawValue(language)), language);
    }
    EXPECT_THAT(tags, ElementsAre("zh-Hant", "en", "ja", "ko", "de", "es", "vi", "fr", "hi", "th",
                                  "id", "pt-BR", "pt-PT"));
    EXPECT_EQ(nativeName(UILanguage::zhHant), "繁體中文");
    EXPECT_EQ(nativeName(UILanguage::ptPT), "Português (Portugal)");
    EXPECT_EQ(flag(UILanguage::zhHant), "\U0001F1F9\U0001F1FC");
    EXPECT_EQ(flag(UILanguage::en), "\U0001F1FA\U0001F1F8");
    EXPECT_EQ(flag(UILanguage::ptBR), "\U0001F1E7\U0001F1F7");
}

TEST(UILanguage, TagsMatchOnlyExactly) {
    // Even "pt" is refused here, although systemPreferred accepts it as Brazilian Portuguese.
    // Loose matching is for system preferences, not for stored values.
    for (const char* tag : {"zh-hant", "EN", "pt_BR", "pt", " en", ""}) {
        EXPECT_EQ(fromRawValue(std::type_identity<UILanguage>{}, tag), std::nullopt) << tag;
    }
    EXPECT_EQ(json::write(UILanguage::ptBR), json::Json("pt-BR"));
    EXPECT_EQ(json::read<UILanguage>(json::Json("ko")), UILanguage::ko);
    EXPECT_THROW(json::read<UILanguage>(json::Json("Korean")), json::JsonError);
}

struct PreferredCase {
    std::vector<std::string> preferred;
    UILanguage expected;
};

TEST(UILanguage, SystemPreferredMatchesByPrefixThenLanguageCode) {
    const auto fallback = UILanguage::ja;
    // The first preference with a match wins: it-IT has none, so fr-FR decides. Each Chinese tag
    // here, even zh-Hans-CN, gives zhHant, and Portuguese gives ptBR unless the tag is pt-PT.
    for (const auto& c : std::vector<PreferredCase>{
             {{"zh-Hant-TW"}, UILanguage::zhHant},
             {{"zh-Hans-CN"}, UILanguage::zhHant},
             {{"zh-HK"}, UILanguage::zhHant},
             {{"zh-TW"}, UILanguage::zhHant},
             {{"en-GB"}, UILanguage::en},
             {{"pt-BR"}, UILanguage::ptBR},
             {{"pt-PT"}, UILanguage::ptPT},
             {{"pt"}, UILanguage::ptBR},
             {{"pt-AO"}, UILanguage::ptBR},
             {{"it-IT", "fr-FR"}, UILanguage::fr},
             {{"de-AT", "en-US"}, UILanguage::de},
             {{"ru"}, fallback},
             {{}, fallback},
         }) {
        std::string label;
        for (const auto& tag : c.preferred) {
            label += tag + " ";
        }
        EXPECT_EQ(UILanguages::systemPreferred(fallback, c.preferred), c.expected) << label;
    }
}

TEST(UILanguage, PreferredLanguagesComeFromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::vector<std::string> expected;
    };
    // The colon-separated entries of LANGUAGE come first, then a single locale taken from LC_ALL,
    // LC_MESSAGES or LANG, in that order; an empty variable counts as unset. Encoding and modifier
    // are cut off, so de_DE.UTF-8@euro becomes de-DE. C and POSIX name no language, and repeats
    // are dropped: pt_BR in both LANGUAGE and LANG gives one pt-BR.
    for (const auto& c : std::vector<Case>{
             {{{"LANG", "zh_TW.UTF-8"}}, {"zh-TW"}},
             {{{"LANG", "de_DE.UTF-8@euro"}}, {"de-DE"}},
             {{{"LANGUAGE", "fr_CA:fr:en"}, {"LANG", "en_US.UTF-8"}},
              {"fr-CA", "fr", "en", "en-US"}},
             {{{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "ko_KR"}, {"LANG", "en_US"}}, {"ja-JP"}},
             {{{"LC_MESSAGES", "ko_KR"}, {"LANG", "en_US"}}, {"ko-KR"}},
             {{{"LC_ALL", ""}, {"LANG", "es_ES.UTF-8"}}, {"es-ES"}},
             {{{"LANG", "C.UTF-8"}}, {}},
             {{{"LANG", "POSIX"}}, {}},
             {{{"LANGUAGE", "pt_BR::"}, {"LANG", "pt_BR.UTF-8"}}, {"pt-BR"}},
             {{}, {}},
         }) {
        // Keeps an unset variable, nullopt, apart from one set to an empty string, so the code
        // under test has to handle both.
        auto lookup = [&](const char* name) -> std::optional<std::string> {
            auto it = c.environment.find(name);
            if (it == c.environment.end()) {
                return std::nullopt;
            }
            return it->second;
        };
        EXPECT_EQ(UILanguages::preferredLanguagesFromEnvironment(lookup), c.expected)
            << ::testing::PrintToString(c.environment);
    }
}

TEST(UILanguage, SystemPreferredReadsTheProcessEnvironment) {
    ::setenv("LANGUAGE", "", 1);
    ::setenv("LC_ALL", "", 1);
    ::setenv("LC_MESSAGES", "", 1);
    ::setenv("LANG", "vi_VN.UTF-8", 1);
    // The variables that rank above LANG were emptied, so LANG decides. The fallback differs from
    // the expected result and cannot make this pass by itself.
    EXPECT_EQ(UILanguages::systemPreferred(UILanguage::zhHant), UILanguage::vi);
    ::setenv("LANG", "C", 1);
    EXPECT_EQ(UILanguages::systemPreferred(UILanguage::zhHant), UILanguage::zhHant);
}

}  // namespace
}  // namespace dictova
