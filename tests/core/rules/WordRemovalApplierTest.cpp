/*
 * Checks the removal of filler words by user-written regular expressions, and the tidying of
 * punctuation and spaces that follows. The rules run in list order on whole words, ignoring case,
 * and a disabled, blank or broken rule is passed over. Tidying happens when a rule has changed the
 * text; the last test calls that step directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/rules/WordRemovalApplier.h"

namespace dictova {
namespace {

WordRemoval removal(std::string pattern, bool enabled = true) {
    return WordRemoval{Uuid::random(), enabled, std::move(pattern)};
}

// The plus repeats the last letter alone, so "uh+" takes "uh" and "uhhh" but not "uhm".
std::vector<WordRemoval> defaultRemovals() {
    return {removal("uh+"), removal("um+"), removal("er+"), removal("hm+")};
}

struct Example {
    const char* in;
    const char* out;
};

TEST(WordRemovalApplier, DefaultRulesOnTheWorkedExamples) {
    const Example examples[] = {
        {"Um, so uh I think we should, uh, go.", "so I think we should, go."},
        {"Hmm... okay", "okay"},
        {"uh, first line\nuh, second line", "first line\nsecond line"},
        {"Hello  world", "Hello  world"},
        {"the duh moment", "the duh moment"},
        {"uhhh UHM well", "UHM well"},
        {"UH Uh uh yes", "yes"},
        {"well, uh\n  uh, fine  \n  ok", "well,\nfine\nok"},
    };
    for (const auto& e : examples) {
        SCOPED_TRACE(e.in);
        EXPECT_EQ(WordRemovalApplier::apply(e.in, defaultRemovals()), e.out);
    }
}

TEST(WordRemovalApplier, TextComesBackByteForByteWhenNoRuleChangesIt) {
    // Holds outer spaces, a doubled comma and a double space, all of which tidying would alter, so
    // an equal result proves that tidying was skipped. The blank patterns in the third list trim
    // to nothing.
    const std::string text = "  Hello ,, world  \n";
    const std::vector<std::vector<WordRemoval>> lists = {
        {},
        {removal("uh+", false), removal("um+", false)},
        {removal("   "), removal("\t\n")},
        {removal("zebra")},
    };
    for (const auto& list : lists)
        EXPECT_EQ(WordRemovalApplier::apply(text, list), text);
    EXPECT_EQ(WordRemovalApplier::apply("", defaultRemovals()), "");
}

TEST(WordRemovalApplier, RulePatternsAreTrimmedGroupedAndCaseInsensitive) {
    const Example examples[] = {
        {"um so uh yes", "so yes"},  // "um|uh" keeps the boundaries around both
        {"umbrella uhm ok", "umbrella uhm ok"},
        {"you know, it works you know", "it works"},
    };
    // Without a group around "um|uh", each alternative would have a boundary on one side only, and
    // "umbrella" would lose its first two letters.
    const std::vector<WordRemoval> rules = {removal(" um|uh \n"), removal("you know")};
    for (const auto& e : examples) {
        SCOPED_TRACE(e.in);
        EXPECT_EQ(WordRemovalApplier::apply(e.in, rules), e.out);
    }
}

TEST(WordRemovalApplier, PatternThatDoesNotCompileIsSkipped) {
    // The working rule stands between broken ones, so a failure must end neither the list nor the
    // rules after it.
    const std::vector<WordRemoval> rules = {removal("("), removal("[abc"), removal("uh+"),
                                            removal("*")};
    EXPECT_EQ(WordRemovalApplier::apply("uh hello", rules), "hello");
}

TEST(WordRemovalApplier, WordBoundariesHoldForEveryScript) {
    // Han and Kana are word characters, so a rule does not cut into a sentence written without
    // spaces; combining marks and digits are word characters too.
    EXPECT_EQ(WordRemovalApplier::apply("我说呃好", {removal("呃")}), "我说呃好");
    // The full-width comma counts as a boundary, and tidying does not drop it from the start of
    // the line as it would an ASCII comma.
    EXPECT_EQ(WordRemovalApplier::apply("呃，好", {removal("呃")}), "，好");
    EXPECT_EQ(WordRemovalApplier::apply("uh\u0301 uh2 uh 👍", {removal("uh")}), "uh\u0301 uh2 👍");
}

TEST(WordRemovalApplier, CatastrophicPatternGivesUpInsteadOfHanging) {
    // With no "b" to find, "(a+)+b" can split the run of letters in exponentially many ways. The
    // rule must give up without changing the text, and the next rule must still remove "uh".
    std::string text(40000, 'a');
    text += "! uh";
    const auto started = std::chrono::steady_clock::now();
    const std::string result = WordRemovalApplier::apply(text, {removal("(a+)+b"), removal("uh")});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(result, std::string(40000, 'a') + "!");
}

TEST(WordRemovalApplier, LargeTranscriptWithEmojiAndCombiningMarks) {
    std::string text;
    while (text.size() < 100 * 1024)
        text += "uh café\u0301 👩‍👩‍👧 so, um, ok. ";
    const std::string result = WordRemovalApplier::apply(text, defaultRemovals());
    EXPECT_EQ(result.find("uh "), std::string::npos);
    EXPECT_EQ(result.find(" um"), std::string::npos);
    const std::string cleaned = "café\u0301 👩‍👩‍👧 so, ok. ";
    // Compares the first two rounds exactly, seam included, and stays clear of the end, where the
    // last space is trimmed. The two searches above cover the whole text.
    EXPECT_EQ(result.substr(0, 2 * cleaned.size()), cleaned + cleaned);
}

TEST(WordRemovalApplier, CleanUpStepsInOrder) {
    // Only repeats of the same mark merge, so "a,.b" stays. Marks at the start of each line go, no
    // space is added after a mark, and full-width punctuation is left alone.
    const Example examples[] = {
        {"a \t  b", "a b"},       {"a , b ;c", "a, b;c"},        {"a,, b!!! c. . d", "a, b! c. d"},
        {"a,.b", "a,.b"},         {" , a\n ; b\n:c", "a\nb\nc"}, {"a  \n  b", "a\nb"},
        {"a，，b。", "a，，b。"}, {"\u3000 x \u2028", "x"},
    };
    for (const auto& e : examples) {
        SCOPED_TRACE(e.in);
        EXPECT_EQ(WordRemovalApplier::cleanUpPunctuationAndSpacing(e.in), e.out);
    }
}

}  // namespace
}  // namespace dictova
