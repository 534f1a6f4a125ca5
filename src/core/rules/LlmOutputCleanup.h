#pragma once

// Clean-up of a local language model's answer. Small models leak their chat template's turn
// markers (and go on with a made-up next turn), write reasoning blocks, echo the prompt's
// "<input>"/"<output>" tags or answer like a chatbot instead of correcting the text. These
// functions remove such artefacts, or decide that the user's own text is better than the answer.
// Comparisons are exact and case-sensitive unless said otherwise; none of them throws.

#include <array>
#include <string>
#include <string_view>

namespace dictova::LlmOutputCleanup {

// Chat-template markers. Order matters: the first one that matches decides where a partial
// marker at the end is cut.
inline constexpr std::array<std::string_view, 16> stopMarkers = {
    "<end_of_turn>",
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
    "</s>",
};

inline constexpr std::array<std::string_view, 3> reasoningTagNames = {"thinking", "think",
                                                                      "reasoning"};

// Phrases that show the model talked about the task instead of doing it; all lower case.
// "</|im_start|>" and "</|im_end|>" are garbled markers some models write, not the markers.
inline constexpr std::array<std::string_view, 30> promptLeakagePhrases = {
    "review the transcription",
    "let me correct",
    "here is the corrected",
    "the corrected text is",
    "based on context",
    "i'll assume",
    "end of session",
    "</|im_start|>",
    "</|im_end|>",
    "system logs indicate",
    "user needs further",
    "continuing the note",
    "let's correct",
    "sure, i'll",
    "sure! i'll",
    "of course!",
    "certainly!",
    "the speaker",
    "this text is about",
    "this sentence",
    "i understand",
    "let me help",
    "i'd be happy",
    "我來修正",
    "以下是修正",
    "根據上下文",
    "這句話",
    "這段文字",
    "這是修正後的",
    "修正後為",
};

inline constexpr std::array<std::string_view, 8> chatbotOpenerPrefixes = {
    "sure,", "sure!", "of course", "certainly", "yes,", "no,", "great question", "this is a",
};

// Whether any stop marker occurs in the text.
bool containsStopMarker(std::string_view text);

// The text before the earliest stop marker, trimmed, with a partial marker at its end (the
// first three or more characters of one) removed.
std::string truncateAtStopMarker(std::string_view text);

// The answer without its reasoning blocks; the empty string when nothing but reasoning is left.
// A text without "<think>", "<thinking>" or "</think>" comes back unchanged.
std::string stripReasoning(std::string_view text);

// The cleaned answer, or `rawText` (the user's own text) when the answer leaks the prompt,
// reads like a chatbot reply longer than the text, or is empty once cleaned. Logs why it fell
// back to the AIEnhance category.
std::string sanitizeOutput(std::string_view answer, std::string_view rawText);

}  // namespace dictova::LlmOutputCleanup
