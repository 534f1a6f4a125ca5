/*
 * Deletes the user's unwanted words from a text and repairs the gaps they leave. apply runs the
 * enabled rules in list order, each on the result of the one before, and hands the text to
 * cleanUpPunctuationAndSpacing once at the end, only if some rule changed it.
 */
#include "core/rules/WordRemovalApplier.h"

#include <array>

#include "core/rules/IcuRegex.h"
#include "core/rules/TextTrim.h"

namespace dictova::WordRemovalApplier {

using icuregex::fromUtf8;

std::string apply(std::string_view text, const std::vector<WordRemoval>& removals) {
    if (text.empty() || removals.empty())
        return std::string(text);

    icu::UnicodeString current = fromUtf8(text);
    bool changed = false;
    for (const WordRemoval& rule : removals) {
        if (!rule.isEnabled)
            continue;
        const std::string_view pattern = text::trimWhitespaceAndNewlines(rule.pattern);
        if (pattern.empty())
            continue;
        // The group keeps alternatives inside both word guards; without it "um|uh" would check
        // only the start of "um" and only the end of "uh".
        icu::UnicodeString expression(u"(?<!\\w)(?:");
        expression.append(fromUtf8(pattern)).append(u")(?!\\w)");
        auto replaced = icuregex::replaceAll(current, expression, UREGEX_CASE_INSENSITIVE,
                                             icu::UnicodeString());
        if (!replaced)
            continue;
        if (*replaced != current) {
            changed = true;
            current = std::move(*replaced);
        }
    }
    if (!changed)
        return std::string(text);
    return cleanUpPunctuationAndSpacing(icuregex::toUtf8(current));
}

std::string cleanUpPunctuationAndSpacing(std::string_view text) {
    struct Step {
        const char16_t* pattern;
        const char16_t* replacement;
    };
    // Order matters, as each step works on the previous result. "Well, , yes" becomes "Well,, yes"
    // in the second step and "Well, yes" in the third. The \1 collapses repeats of one sign only,
    // so "?!" stays.
    static constexpr std::array<Step, 6> kSteps{{
        {u"[ \\t]{2,}", u" "},
        {u"[ \\t]+([,\\.!?;:])", u"$1"},
        {u"([,\\.!?;:])[ \\t]*\\1+", u"$1"},
        {u"(?m)^[ \\t]*[,\\.!?;:]+[ \\t]*", u""},
        {u"[ \\t]+\\n", u"\n"},
        {u"\\n[ \\t]+", u"\n"},
    }};
    icu::UnicodeString current = fromUtf8(text);
    for (const Step& step : kSteps) {
        // These expressions are linear; a failure would mean a corrupt ICU, and skipping the step
        // keeps the text intact.
        if (auto replaced = icuregex::replaceAll(current, icu::UnicodeString(step.pattern), 0,
                                                 icu::UnicodeString(step.replacement))) {
            current = std::move(*replaced);
        }
    }
    // The trimmed view points into a temporary string, so it must be copied within this statement.
    return std::string(text::trimWhitespaceAndNewlines(icuregex::toUtf8(current)));
}

}  // namespace dictova::WordRemovalApplier
