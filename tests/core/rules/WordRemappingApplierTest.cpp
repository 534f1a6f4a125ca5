/*
 * Checks how a list of user rules replaces whole words in a text. A rule's match is taken
 * literally and without regard to case, while its replacement may hold escapes and references to
 * the match. Rules run one after another, each on the result of the one before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rules/WordRemappingApplier.h"

namespace dictova {
namespace {

// The random id plays no part in the results; a rule is enabled unless a test says otherwise.
WordRemapping remapping(std::string match, std::string replacement, bool enabled = true) {
    return WordRemapping{Uuid::random(), enabled, std::move(match), std::move(replacement)};
}

TEST(WordRemappingApplier, OneRuleExamples) {
    struct Case {
        const char* match;
        const char* replacement;
        const char* in;
        const char* out;
    };
    // The match is trimmed but the replacement is not: " gonna \t" still finds "gonna", and "
    // going to " before " go" leaves two spaces. A match of spaces alone trims to nothing and
    // changes nothing. "$00" reads as "$0" followed by a plain 0, hence "n0".
    const Case cases[] = {
        {"gonna", "going to", "I'm gonna try. GONNA work", "I'm going to try. going to work"},
        {"A+", "A plus", "I got an A+ today", "I got an A plus today"},
        {"new line", "\\n", "first new line second", "first \n second"},
        {"你好", "您好", "我说你好吗", "我说你好吗"},
        {"你好", "您好", "你好，世界", "您好，世界"},
        {" gonna \t", " going to ", "gonna go", " going to  go"},
        {"cat", "dog", "concatenate cat", "concatenate dog"},
        {"cat", "dog", "cat", "dog"},
        {"e.g.", "for example", "e.g. this; egg", "for example this; egg"},
        {"(x)?", "y", "a (x)? b (x) x", "a y b (x) x"},
        {"a.b", "c", "axb a.b", "axb c"},
        // Escapes typed by the user.
        {"tab", "\\t|\\r", "tab", "\t|\r"},
        {"bs", "\\\\n", "bs", "\\n"},
        {"bs", "C:\\dir", "bs", "C:\\dir"},
        {"end", "x\\", "end", "x\\"},
        // Template references: "$0" is the match, other groups are empty, a lone "$" stays.
        {"gonna", "[$0]", "GONNA", "[GONNA]"},
        {"gonna", "$1x", "gonna", "x"},
        {"price", "$ 5 $", "price", "$ 5 $"},
        {"price", "$", "price", "$"},
        {"n", "$00", "n", "n0"},
        {"café", "coffee", "CAFÉ café", "coffee coffee"},
        {"  ", "x", "a  b", "a  b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.match) + " -> " + c.replacement + " in " + c.in);
        EXPECT_EQ(WordRemappingApplier::apply(c.in, {remapping(c.match, c.replacement)}), c.out);
    }
}

TEST(WordRemappingApplier, RulesApplyInListOrderAndDisabledOnesAreSkipped) {
    const std::vector<WordRemapping> chain = {remapping("a", "b"), remapping("b", "c")};
    EXPECT_EQ(WordRemappingApplier::apply("a", chain), "c");
    // The rule for "b" runs first and finds nothing in "a"; the "b" made afterwards stays, since
    // the list is passed through once.
    const std::vector<WordRemapping> reversed = {remapping("b", "c"), remapping("a", "b")};
    EXPECT_EQ(WordRemappingApplier::apply("a", reversed), "b");
    EXPECT_EQ(WordRemappingApplier::apply("a", {remapping("a", "b", false)}), "a");
}

TEST(WordRemappingApplier, LargeTextWithEmojiKeepsEverythingElse) {
    std::string text;
    std::string expected;
    // Both strings grow side by side past 100 KiB. "gonnax" must survive in each round because the
    // match has to end at a word boundary.
    while (text.size() < 100 * 1024) {
        text += "👍🏽 gonna e\u0301 gonnax ";
        expected += "👍🏽 going to e\u0301 gonnax ";
    }
    EXPECT_EQ(WordRemappingApplier::apply(text, {remapping("gonna", "going to")}), expected);
}

}  // namespace
}  // namespace dictova
