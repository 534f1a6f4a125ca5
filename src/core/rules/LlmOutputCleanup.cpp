/*
 * Turns a model's answer into text fit to hand to the user, using plain string searches and ICU
 * expressions. sanitizeOutput runs the whole chain: it deletes prompt tags, cuts at the stop
 * markers through truncateAtStopMarker, drops closed reasoning blocks and only then judges what is
 * left, returning the user's text if that fails. stripReasoning is a separate pass that
 * sanitizeOutput does not call. The functions share no mutable state, and the marker and phrase
 * tables come from the header.
 */
#include "core/rules/LlmOutputCleanup.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>

#include <memory>

#include "core/log/DictovaLog.h"
#include "core/rules/IcuRegex.h"
#include "core/rules/TextTrim.h"

namespace dictova::LlmOutputCleanup {
namespace {

std::string trimmed(std::string_view text) {
    return std::string(text::trimWhitespaceAndNewlines(text));
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string removeAll(std::string text, std::string_view part) {
    // The search resumes where the erased part stood, so a copy that directly followed it is found
    // too.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
    return text;
}

// Removes every match of `pattern`; the text unchanged when the pattern cannot be used.
std::string removeMatches(const std::string& text, const icu::UnicodeString& pattern,
                          uint32_t flags = 0) {
    // The empty template deletes each match; a null result, from a bad pattern or a search out of
    // time, leaves the text whole.
    const auto replaced = icuregex::replaceAll(icuregex::fromUtf8(text), pattern, flags, "");
    return replaced ? icuregex::toUtf8(*replaced) : text;
}

// Characters as the user sees them (extended grapheme clusters).
std::size_t characterCount(std::string_view text) {
    const icu::UnicodeString unicode = icuregex::fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator code points are counted, so an emoji joined from several of them
    // counts more than once.
    if (U_FAILURE(status))
        return static_cast<std::size_t>(unicode.countChar32());
    characters->setText(unicode);
    std::size_t count = 0;
    // first() stands on the boundary at 0 and each next() passes one character, so empty text
    // gives 0.
    for (characters->first(); characters->next() != icu::BreakIterator::DONE;)
        ++count;
    return count;
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = icuregex::fromUtf8(text);
    unicode.toLower(icu::Locale::getRoot());
    return icuregex::toUtf8(unicode);
}

}  // namespace

bool containsStopMarker(std::string_view text) {
    for (const auto marker : stopMarkers) {
        if (contains(text, marker))
            return true;
    }
    return false;
}

std::string truncateAtStopMarker(std::string_view text) {
    for (const auto marker : stopMarkers) {
        // Each cut shortens the text the later markers are sought in, so the earliest marker wins
        // whatever the table order: "Hi</s> a<|end|>" becomes "Hi</s> a" and then "Hi".
        if (const auto at = text.find(marker); at != std::string_view::npos)
            text = text.substr(0, at);
    }
    const std::string result = trimmed(text);
    // A generation cut by its budget can end inside a marker; three characters are enough to
    // tell one apart from ordinary text.
    for (const auto marker : stopMarkers) {
        // Longer prefixes go first so that the whole fragment is cut: "Hello <|im_" ends with five
        // characters of "<|im_end|>" and becomes "Hello". A marker must not be empty, because
        // size() - 1 is unsigned and would wrap.
        for (std::size_t k = marker.size() - 1; k >= 3; --k) {
            if (std::string_view(result).ends_with(marker.substr(0, k)))
                return trimmed(std::string_view(result).substr(0, result.size() - k));
        }
    }
    return result;
}

std::string stripReasoning(std::string_view text) {
    if (!contains(text, "<think>") && !contains(text, "<thinking>") && !contains(text, "</think>"))
        return std::string(text);
    for (const std::string_view closing : {"</think>", "</thinking>"}) {
        // The last closing tag counts, and no opening tag is needed: "notes</think>Hi" gives "Hi".
        if (const auto at = text.rfind(closing); at != std::string_view::npos) {
            auto after = trimmed(text.substr(at + closing.size()));
            if (!after.empty())
                return after;
        }
    }
    // Reached when nothing follows a closing tag, so the answer may stand before the block: "Hi
    // <think>x</think>" gives "Hi". The \1 makes a block end at the tag name that opened it.
    const auto withoutBlocks = trimmed(
        removeMatches(std::string(text), u"<(think|thinking|reasoning)>[\\s\\S]*?<\\/\\1>"));
    if (!withoutBlocks.empty())
        return withoutBlocks;
    for (const std::string_view opening : {"<think>", "<thinking>"}) {
        if (const auto at = text.find(opening); at != std::string_view::npos) {
            auto before = trimmed(text.substr(0, at));
            if (!before.empty())
                return before;
        }
    }
    return {};
}

std::string sanitizeOutput(std::string_view answer, std::string_view rawText) {
    std::string text(answer);
    for (const std::string_view tag : {"<output>", "</output>", "<input>", "</input>"})
        text = removeAll(std::move(text), tag);
    text = trimmed(truncateAtStopMarker(text));
    for (const auto name : reasoningTagNames) {
        const icu::UnicodeString tagName = icuregex::fromUtf8(name);
        // The lazy .*? stops at the first closing tag, which keeps an answer between two blocks,
        // and (?s) lets a block span lines. The names go in unescaped, so they must hold no
        // expression syntax.
        text = removeMatches(text, "(?s)<" + tagName + ">.*?</" + tagName + ">");
    }
    const std::string cleaned = trimmed(text);

    const std::string lower = lowercased(cleaned);
    for (const auto phrase : promptLeakagePhrases) {
        // A phrase counts anywhere in the answer and whatever the answer's length.
        if (contains(lower, lowercased(phrase))) {
            DictovaLog::aiEnhance().error(
                "Prompt leakage detected: '%s' — falling back to raw text", phrase);
            return std::string(rawText);
        }
    }
    for (const auto opener : chatbotOpenerPrefixes) {
        if (lower.starts_with(opener)) {
            if (characterCount(cleaned) > characterCount(rawText)) {
                DictovaLog::aiEnhance().error(
                    "Chatbot-mode response detected (answer-opener) — falling back to raw text");
                return std::string(rawText);
            }
            // The length test does not depend on the opener, so further prefixes could not change
            // the outcome.
            break;
        }
    }
    if (cleaned.empty())
        return std::string(rawText);
    return cleaned;
}

}  // namespace dictova::LlmOutputCleanup
