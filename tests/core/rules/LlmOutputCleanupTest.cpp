/*
 * Pins down how a language model's answer is reduced to the text worth keeping. The first tests
 * take the steps apart: finding and cutting at stop markers, also half-written ones, and stripping
 * reasoning blocks. The later tests run sanitizeOutput, which joins these steps and returns the
 * raw text instead when nothing is left, when a prompt phrase shows up, or when a longer answer
 * opens like a chat reply. The last two reasons also leave an error in the log, which LogCapture
 * reads back.
 */
#include "core/rules/LlmOutputCleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/log/LogCapture.h"

namespace dictova {
namespace {

using namespace LlmOutputCleanup;

// Raises ASCII letters only. The bytes of multi-byte UTF-8 characters pass unchanged, so the
// Chinese phrases stay intact, while "sure, i'll" becomes "SURE, I'LL".
std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    return out;
}

TEST(LlmOutputCleanupTest, EveryStopMarkerEndsTheAnswer) {
    const std::vector<std::string> expected = {"<end_of_turn>",
                                               "</end_of_turn>",
                                               "<start_of_turn>",
                                               "<|im_end|>",
                                               "<|im_start|>",
                                               "<|endoftext|>",
                                               "<|startoftext|>",
                                               "<|eot_id|>",
                                               "<|end_header_id|>",
                                               "<|begin_of_text|>",
                                               "<|start_header_id|>",
                                               "[INST]",
                                               "[/INST]",
                                               "<|END_OF_TURN_TOKEN|>",
                                               "<|end|>",
                                               "</s>"};
    // Order counts here as well as content. The expected list is written out by hand, so adding,
    // dropping or moving a marker in the table stops the test before the loop.
    ASSERT_EQ(std::vector<std::string>(stopMarkers.begin(), stopMarkers.end()), expected);

    for (const auto& marker : expected) {
        SCOPED_TRACE(marker);
        EXPECT_TRUE(containsStopMarker("Fixed." + marker));
        // Spaces around the kept text go too, with everything behind the marker. The loop below
        // leaves a space after the partial marker, so trailing space must not hide it. For "</s>"
        // it runs once, with "</s"; for the ten characters of "<|im_end|>" it runs with lengths 3
        // to 9.
        EXPECT_EQ(truncateAtStopMarker("  Fixed text. " + marker + "\nuser\nmore words"),
                  "Fixed text.");
        // Every marker of three or more leading characters left at the end is cut.
        for (std::size_t k = 3; k < marker.size(); ++k)
            EXPECT_EQ(truncateAtStopMarker("Fixed text. " + marker.substr(0, k) + " "),
                      "Fixed text.")
                << k;
    }
    // A partial marker is no stop marker to containsStopMarker, although truncateAtStopMarker cuts
    // one at the end of the text.
    EXPECT_FALSE(containsStopMarker("plain text with <|im_en and [INST"));
    EXPECT_FALSE(containsStopMarker(""));
}

TEST(LlmOutputCleanupTest, TruncatesAtTheEarliestMarkerAndPartialMarkers) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // In the second case "</s>" stands at offset 1 and "<end_of_turn>" at offset 6. The first is
    // last in the table and the second is first, so a search that stopped at the first table hit
    // would wrongly keep "A</s>B".
    const std::vector<Case> cases{
        {"Hello, world.<|im_end|>\n<|im_start|>user\nNext turn", "Hello, world."},
        // The earliest occurrence wins, whatever the table order.
        {"A</s>B<end_of_turn>C", "A"},
        {"Hello <|im", "Hello"},
        {"Hello <|i", "Hello"},
        {"Hello <|", "Hello <|"},    // two characters alone stay
        {"Ask the [IN", "Ask the"},  // even when they were ordinary words
        {"Ask </s", "Ask"},
        {"   spaced out \n", "spaced out"},
        {"", ""},
        {"<|im_end|>", ""},
        // Only the first partial marker found is cut.
        {"x <|im <|im", "x <|im"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(truncateAtStopMarker(c.text), c.expected);
    }
}

// Text after the last closing tag is the answer. When nothing follows it, the blocks are taken out
// and the trimmed rest is returned, so "Kept <think>x</think>" gives "Kept". A block that never
// closes leaves the text whole, and text without tags keeps even its outer spaces.
TEST(LlmOutputCleanupTest, StripsReasoningBlocks) {
    struct Case {
        std::string what;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"answer after a think block", "<think>\nweighing it\n</think>\n\nThe answer.",
         "The answer."},
        {"answer after the last closing tag", "<think>a</think>b</think> final", "final"},
        {"answer after a thinking block", "<thinking>hmm</thinking> Done.", "Done."},
        {"only a think block", "<think>all reasoning</think>", ""},
        {"unclosed think keeps the text whole", "<think>still going", "<think>still going"},
        {"closing thinking alone is not reasoning", "text </thinking> more",
         "text </thinking> more"},
        {"no tags", "  untouched  ", "  untouched  "},
        {"reasoning block between text, once a think tag is present",
         "Before <reasoning>x\ny</reasoning> after <think>", "Before  after <think>"},
        {"blocks removed, nothing after the closing tag", "Kept <think>x</think>", "Kept"},
        {"unclosed thinking keeps the text whole", "Kept <thinking>unfinished",
         "Kept <thinking>unfinished"},
        {"thinking closed but empty after", "Kept <thinking>x</thinking>", "Kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(stripReasoning(c.text), c.expected);
    }
}

TEST(LlmOutputCleanupTest, SanitizeRemovesTagsMarkersAndReasoning) {
    struct Case {
        std::string what;
        std::string answer;
        std::string expected;
    };
    // The last two cases end up empty once tags and reasoning are gone, and an empty result is
    // replaced by the second argument. The words before a think block survive here: "Fixed " and
    // "text." are joined again.
    const std::vector<Case> cases{
        {"output tags", "<output>Fixed text.</output>", "Fixed text."},
        {"input tags", "<input>Fixed text.</input>", "Fixed text."},
        {"a marker and the next turn", "Fixed text.<|im_end|>\n<|im_start|>user\nhi",
         "Fixed text."},
        {"a thinking block", "<thinking>\nplan\n</thinking>Fixed text.", "Fixed text."},
        {"a think block", "Fixed <think>x</think>text.", "Fixed text."},
        {"a reasoning block across lines", "<reasoning>a\nb</reasoning>\nFixed text.",
         "Fixed text."},
        {"only reasoning falls back", "<reasoning>nothing else</reasoning>", "raw text"},
        {"empty falls back", "  <output></output> ", "raw text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sanitizeOutput(c.answer, "raw text"), c.expected);
    }
}

TEST(LlmOutputCleanupTest, EveryLeakagePhraseFallsBackToTheRawText) {
    // Stops the test when the table's size changes, and keeps the fixed indexes below in range: 29
    // is the last of 30. The three samples catch a table whose order has shifted.
    ASSERT_EQ(promptLeakagePhrases.size(), 30u);
    EXPECT_EQ(promptLeakagePhrases[7], "</|im_start|>");
    EXPECT_EQ(promptLeakagePhrases[23], "我來修正");
    EXPECT_EQ(promptLeakagePhrases[29], "修正後為");
    ScopedPrivateLogging reveal(true);
    for (const auto phrase : promptLeakagePhrases) {
        SCOPED_TRACE(std::string(phrase));
        // A new capture for each phrase, so that a message logged for an earlier one cannot
        // satisfy the check.
        LogCapture capture(LogCapture::Output::silenced);
        // Any mix of capitals is caught.
        EXPECT_EQ(sanitizeOutput("Well. " + upper(phrase) + " so.", "the raw words"),
                  "the raw words");
        EXPECT_TRUE(capture.contains(
            LogLevel::error, "AIEnhance",
            "Prompt leakage detected: '" + std::string(phrase) + "' — falling back to raw text"));
    }
}

TEST(LlmOutputCleanupTest, LeakageChecksLowerCaseAndLogsTheFirstPhraseOfTheTable) {
    ScopedPrivateLogging reveal(true);
    LogCapture capture(LogCapture::Output::silenced);
    // An honest correction that mentions "the speaker" is still rejected.
    EXPECT_EQ(sanitizeOutput("The speaker said hi. Sure, I'll fix it.", "raw"), "raw");
    // The whole list of lines is compared, so exactly one message may be logged. "The speaker"
    // comes first in the answer, yet the message names "sure, i'll": the order of the table
    // decides, not the place in the text.
    EXPECT_EQ(capture.lines("AIEnhance"),
              std::vector<std::string>{
                  "Prompt leakage detected: 'sure, i'll' — falling back to raw text"});
}

TEST(LlmOutputCleanupTest, ChatbotOpenersFallBackOnlyWhenTheAnswerIsLonger) {
    ASSERT_EQ(chatbotOpenerPrefixes.size(), 8u);
    for (const auto opener : chatbotOpenerPrefixes) {
        SCOPED_TRACE(std::string(opener));
        LogCapture capture(LogCapture::Output::silenced);
        // Capitalises just the first byte of the opener, as at the start of a sentence, and adds
        // enough words to make the answer longer than the eleven characters of "short words".
        const std::string answer = upper(opener.substr(0, 1)) + std::string(opener.substr(1)) +
                                   " a reply far longer than the words";
        EXPECT_EQ(sanitizeOutput(answer, "short words"), "short words");
        EXPECT_TRUE(capture.contains(
            LogLevel::error, "AIEnhance",
            "Chatbot-mode response detected (answer-opener) — falling back to raw text"));
        // Not longer than the raw text: let through.
        const std::string shortAnswer = std::string(opener) + " ok";
        // The raw text is one character longer here and equally long in the next check. Both let
        // the answer through, so the fallback needs an answer that is strictly longer.
        EXPECT_EQ(sanitizeOutput(shortAnswer, shortAnswer + "!"), shortAnswer);
        EXPECT_EQ(sanitizeOutput(shortAnswer, shortAnswer), shortAnswer);
    }
    // Lengths are characters as a person counts them: "é" written with a combining accent is one.
    EXPECT_EQ(sanitizeOutput("No, e\xCC\x81", "abcde"), "No, e\xCC\x81");
    // Both raw texts have five characters. The accented answer above also has five, though six
    // code points and seven bytes, so counting either of those would reject it. "No, ab" has six
    // and falls back.
    EXPECT_EQ(sanitizeOutput("No, ab", "abcde"), "abcde");
}

}  // namespace
}  // namespace dictova
