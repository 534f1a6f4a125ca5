#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "core/catalog/AIEnhancePrompts.h"
#include "core/json/Json.h"

namespace dictova {
namespace {

// The output-language list of the settings: one automatic row without a code, then one row per
// language the prompts have a sentence for, so every choice reaches the model as an instruction.
TEST(PromptsLanguagesResource, RowsMatchThePromptLanguages) {
    std::ifstream in(std::string(DICTOVA_RESOURCES_DIR) + "/languages.json", std::ios::binary);
    ASSERT_TRUE(in);
    const json::Json rows = json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(rows.is_array());
    ASSERT_GE(rows.size(), 2u);

    json::ObjectReader first(rows[0], "languages[0]");
    EXPECT_FALSE(first.has("code"));
    EXPECT_FALSE(first.required<std::string>("name").empty());

    const std::string other = AIEnhancePrompts::outputLanguageInstruction("xx-unknown");
    std::set<std::string> codes;
    for (size_t i = 1; i < rows.size(); ++i) {
        json::ObjectReader row(rows[i], json::joinPath("languages", i));
        const auto code = row.required<std::string>("code");
        const auto name = row.required<std::string>("name");
        SCOPED_TRACE(code);
        EXPECT_TRUE(codes.insert(code).second) << "duplicate code";
        EXPECT_FALSE(name.empty());
        EXPECT_NE(AIEnhancePrompts::outputLanguageInstruction(code), other);
    }
    const std::set<std::string> expected = {"zh", "zh-Hant", "zh-Hans", "en", "ja", "ko", "es",
                                            "fr", "de",      "it",      "pt", "nl", "pl", "ru",
                                            "sv", "tr",      "ar",      "hi", "vi", "th", "id"};
    EXPECT_EQ(codes, expected);
}

}  // namespace
}  // namespace dictova
