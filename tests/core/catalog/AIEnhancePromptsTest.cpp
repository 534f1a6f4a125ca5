/*
 * Checks the prompt builders of AIEnhancePrompts against stored text files, byte and line counts,
 * and literal sentences. The three builders take the same inputs, a language code, an app category
 * and an optional custom text, and the fixture test compares their whole output. The later tests
 * take the pieces one at a time, so a failure there shows which category text, context line or
 * language sentence moved. A deliberate change of wording therefore has to be made in the fixture
 * files and in the numbers and literals here as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "core/catalog/AIEnhancePrompts.h"

namespace dictova {
namespace {

namespace P = AIEnhancePrompts;
using Language = std::optional<std::string>;

// Reads in binary mode so that no line ending is translated and the comparison stays one of bytes.
// A file that cannot be opened is reported by name but does not stop the test: the function then
// returns an empty string, and the caller's comparison goes on with that.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(DICTOVA_TEST_FIXTURES) + "/prompts/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts newlines and adds one for the last line, which has no newline of its own: "a\nb" gives 2.
// Empty text gives 1, and a text that ended in a newline would count one line more than it shows.
size_t lineCount(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// One table drives all three builders, so each row names the builder to call along with its
// arguments.
TEST(AIEnhancePrompts, BuildersMatchTheFixturesByteForByte) {
    enum Builder { cloud, compact, local };
    struct Case {
        const char* fixture;
        Builder builder;
        Language language;
        AppCategory category;
        std::optional<std::string> custom;
    };
    // Rows that share a fixture state that their inputs mean the same. No language equals "auto",
    // and "zh" equals "zh-Hant". A custom text made only of blanks equals none, and blanks include
    // tab, newline and the ideographic space U+3000. The "Be brief." row has newlines around its
    // custom text to cover the handling of outer blanks in text that is kept.
    const Case cases[] = {
        {"cloud-none-email.txt", cloud, std::nullopt, AppCategory::email, std::nullopt},
        {"cloud-none-email.txt", cloud, "auto", AppCategory::email, std::nullopt},
        {"cloud-ja-unknown.txt", cloud, "ja", AppCategory::unknown, std::nullopt},
        {"cloud-ja-unknown.txt", cloud, "ja", AppCategory::unknown, " \t\n\u3000"},
        {"cloud-zhHans-search-custom.txt", cloud, "zh-Hans", AppCategory::search,
         "\n\nBe brief.\n"},
        {"compact-en-code-custom.txt", compact, "en", AppCategory::code,
         "Use camelCase for identifiers."},
        {"compact-auto-messaging.txt", compact, std::nullopt, AppCategory::messaging, ""},
        {"local-zhHant-notes-blank-custom.txt", local, "zh-Hant", AppCategory::notes, "   "},
        {"local-zhHant-notes-blank-custom.txt", local, "zh", AppCategory::notes, std::nullopt},
        {"local-ptBR-unknown.txt", local, "pt-BR", AppCategory::unknown, std::nullopt},
    };
    for (const auto& c : cases) {
        // Several rows use the same fixture name, so a failure trace narrows the search to a pair
        // of rows and not always to one.
        SCOPED_TRACE(c.fixture);
        std::string built;
        switch (c.builder) {
            case cloud:
                built = P::systemPrompt(c.language, c.category, c.custom);
                break;
            case compact:
                built = P::compactSystemPrompt(c.language, c.category, c.custom);
                break;
            case local:
                built = P::localModelSystemPrompt(c.language, c.category, c.custom);
                break;
        }
        EXPECT_EQ(built, fixture(c.fixture));
    }
    // Called with the language alone, the builder must fall back to the unknown category and no
    // custom text, since this is the fixture of the rows that pass those two explicitly.
    EXPECT_EQ(P::systemPrompt("ja"), fixture("cloud-ja-unknown.txt"));
}

// Sizes catch an accidental edit, such as a lost blank or a changed quote mark, without repeating
// the long texts here. The byte count notices a changed length, and the line count notices a line
// that was split or joined.
TEST(AIEnhancePrompts, TextsHaveTheirSizes) {
    struct Case {
        AppCategory category;
        size_t bytes;
        size_t lines;
    };
    const Case cases[] = {
        {AppCategory::messaging, 490, 7}, {AppCategory::email, 264, 6},
        {AppCategory::social, 195, 5},    {AppCategory::notes, 457, 5},
        {AppCategory::search, 173, 4},    {AppCategory::code, 159, 4},
        {AppCategory::ai, 181, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.category));
        const auto text = P::categoryFormatInstructions(c.category);
        // Must be an ASSERT: the lines below dereference the optional, which is undefined when it
        // is empty.
        ASSERT_TRUE(text);
        EXPECT_EQ(text->size(), c.bytes);
        EXPECT_EQ(lineCount(*text), c.lines);
        EXPECT_TRUE(text->starts_with("FORMAT: "));
    }
    // The unknown category has no text at all, which is reported as an empty optional and not as
    // an empty string, so callers have to test before use.
    EXPECT_EQ(P::categoryFormatInstructions(AppCategory::unknown), std::nullopt);
    EXPECT_EQ(P::categoryContextLine(AppCategory::unknown), std::nullopt);
    // The notes text quotes with straight double quotes.
    EXPECT_NE(P::categoryFormatInstructions(AppCategory::notes)
                  ->find("(e.g., \"first... second... third...\")"),
              std::string::npos);

    // Base texts: the prompt for "unknown" and no custom text is base + one line.
    const std::string cloud = P::systemPrompt(std::nullopt);
    const std::string compact = P::compactSystemPrompt(std::nullopt, AppCategory::unknown, {});
    const std::string local = P::localModelSystemPrompt(std::nullopt, AppCategory::unknown, {});
    // The position of the last newline equals the byte length of what stands before it. A newline
    // at index 955 follows bytes 0 to 954, so the cloud base text is 955 bytes long, whatever the
    // length of the language line after it.
    EXPECT_EQ(cloud.rfind('\n'), 955u);
    EXPECT_EQ(compact.rfind('\n'), 911u);
    EXPECT_EQ(local.rfind('\n'), 1013u);
    // The language line is included in these counts: 13 lines for the cloud prompt are 12 of base
    // text and 1 for the language.
    EXPECT_EQ(lineCount(cloud), 13u);
    EXPECT_EQ(lineCount(compact), 18u);
    EXPECT_EQ(lineCount(local), 17u);
}

TEST(AIEnhancePrompts, ContextLines) {
    const std::pair<AppCategory, const char*> cases[] = {
        {AppCategory::messaging, "Context: chat message. Keep it casual."},
        {AppCategory::email, "Context: email. Use proper structure."},
        {AppCategory::social, "Context: social media post. Keep it concise."},
        {AppCategory::notes, "Context: notes. Use paragraph breaks between topics."},
        {AppCategory::search, "Context: search query. Output keywords only, no punctuation."},
        {AppCategory::code, "Context: code editor. Preserve technical terms exactly."},
        {AppCategory::ai, "Context: AI prompt. Preserve phrasing exactly."},
    };
    // Comparing an optional with a plain string is false when the optional is empty, so a category
    // that lost its line fails here without being dereferenced.
    for (const auto& [category, line] : cases)
        EXPECT_EQ(P::categoryContextLine(category), line);
}

TEST(AIEnhancePrompts, LanguageInstructions) {
    const std::string shared =
        "However, keep technical terms, proper nouns, brand names, and professional jargon in "
        "their original language — do NOT translate them.";
    // Guards the literal above, which most rows below rely on. The size is in UTF-8 bytes: the
    // sentence has 133 characters, and its dash takes three bytes instead of one, which gives 135.
    ASSERT_EQ(shared.size(), 135u);
    const std::string automatic =
        "Preserve the original language(s) of the input exactly as spoken. If the speaker mixes "
        "multiple languages (code-switching), keep that mix — do NOT translate any part into "
        "another language.";
    struct Case {
        Language language;
        std::string instruction;  // before the shared sentence, or whole when automatic
        std::string shortLine;
    };
    const std::string same = "Output in the same language as input.";
    // Codes are matched exactly. "EN", "Auto", "en-US", "pt-BR" and the empty string are not known
    // codes, so they get the general "same language as the input" sentence, and "Auto" does not
    // count as automatic. Chinese, English, Japanese and Korean have a short line of their own;
    // the other named languages share the general one with the unknown codes.
    const Case cases[] = {
        {std::nullopt, automatic, "Keep the same language as input. Do NOT translate."},
        {"auto", automatic, "Keep the same language as input. Do NOT translate."},
        {"zh",
         "Output MUST be in Traditional Chinese (繁體中文). Never use Simplified Chinese "
         "characters. ",
         "Output in 繁體中文."},
        {"zh-Hant",
         "Output MUST be in Traditional Chinese (繁體中文). Never use Simplified Chinese "
         "characters. ",
         "Output in 繁體中文."},
        {"zh-Hans", "Output MUST be in Simplified Chinese (简体中文). ", "Output in 简体中文."},
        {"en", "Output MUST be in English. ", "Output in English."},
        {"ja", "Output MUST be in Japanese (日本語). ", "Output in 日本語."},
        {"ko", "Output MUST be in Korean (한국어). ", "Output in 한국어."},
        {"es", "Output MUST be in Spanish (Español). ", same},
        {"fr", "Output MUST be in French (Français). ", same},
        {"de", "Output MUST be in German (Deutsch). ", same},
        {"it", "Output MUST be in Italian (Italiano). ", same},
        {"pt", "Output MUST be in Portuguese (Português). ", same},
        {"nl", "Output MUST be in Dutch (Nederlands). ", same},
        {"pl", "Output MUST be in Polish (Polski). ", same},
        {"ru", "Output MUST be in Russian (Русский). ", same},
        {"sv", "Output MUST be in Swedish (Svenska). ", same},
        {"tr", "Output MUST be in Turkish (Türkçe). ", same},
        {"ar", "Output MUST be in Arabic (العربية). ", same},
        {"hi", "Output MUST be in Hindi (हिन्दी). ", same},
        {"vi", "Output MUST be in Vietnamese (Tiếng Việt). ", same},
        {"th", "Output MUST be in Thai (ไทย). ", same},
        {"id", "Output MUST be in Indonesian (Bahasa Indonesia). ", same},
        {"pt-BR", "Output MUST be in the same language as the input. ", same},
        {"en-US", "Output MUST be in the same language as the input. ", same},
        {"EN", "Output MUST be in the same language as the input. ", same},
        {"", "Output MUST be in the same language as the input. ", same},
        {"Auto", "Output MUST be in the same language as the input. ", same},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language.value_or("<none>"));
        // The automatic text stands alone, while each other instruction is followed by the shared
        // sentence. The blank at the end of the instruction literals is what separates the two, as
        // in "Output MUST be in English. However, keep".
        const std::string expected =
            c.instruction == automatic ? automatic : c.instruction + shared;
        EXPECT_EQ(P::outputLanguageInstruction(c.language), expected);
        EXPECT_EQ(P::shortLanguageInstruction(c.language), c.shortLine);
        // The cloud prompt always ends with the instruction, the others with the short line.
        EXPECT_TRUE(P::systemPrompt(c.language, AppCategory::code, "x")
                        .ends_with("\n- IMPORTANT: " + expected));
        EXPECT_TRUE(P::compactSystemPrompt(c.language, AppCategory::ai, std::nullopt)
                        .ends_with("\n" + c.shortLine));
        // The custom text "y" must stand on a line of its own directly before the short line, so
        // the language rule keeps the last word even when the user adds instructions.
        EXPECT_TRUE(P::localModelSystemPrompt(c.language, AppCategory::social, "y")
                        .ends_with("\ny\n" + c.shortLine));
    }
}

}  // namespace
}  // namespace dictova
