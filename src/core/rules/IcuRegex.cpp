/*
 * Wraps ICU regular expressions for searching and for replacing with templates that may contain
 * group references. Text is handled as UTF-16 inside, and the two UTF-8 helpers convert at the
 * edges. Each search or replacement builds its own matcher with a time limit, then walks the
 * matches while the same input string stays alive. A pattern that does not compile or a match that
 * runs out of time is reported through the return value, not by an exception.
 */
#include "core/rules/IcuRegex.h"

#include <memory>

namespace dictova::icuregex {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

namespace {

// The matcher refers to `text` without copying it: callers keep the text alive while it runs.
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::UnicodeString& pattern, uint32_t flags,
                                               const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    auto matcher = std::make_unique<icu::RegexMatcher>(pattern, text, flags, status);
    if (U_FAILURE(status))
        return nullptr;
    // Bounds the backtracking of a costly pattern; when the limit is hit, find() returns false and
    // sets a failing status, which callers have to check separately from "no match".
    matcher->setTimeLimit(kTimeLimit, status);
    if (U_FAILURE(status))
        return nullptr;
    return matcher;
}

// Appends the expansion of `replacementTemplate` for the current match of `matcher`.
void appendExpansion(icu::UnicodeString& out, const icu::UnicodeString& replacementTemplate,
                     icu::RegexMatcher& matcher) {
    // Group 0, the whole match, counts as well, so valid group numbers run from 0 to ranges - 1.
    const int32_t ranges = matcher.groupCount() + 1;
    // A group reference reads as many digits as the largest group number has.
    int32_t maxDigits = 1;
    // With 9 groups `ranges` is 10 and one digit is read, so "$12" means group 1 followed by a
    // literal 2. With 10 groups `ranges` is 11 and two digits are read, so "$12" names group 12,
    // which does not exist and expands to nothing.
    for (int32_t magnitude = 10; magnitude < ranges && maxDigits < 20; magnitude *= 10)
        ++maxDigits;

    const int32_t length = replacementTemplate.length();
    int32_t i = 0;
    while (i < length) {
        const char16_t c = replacementTemplate.charAt(i);
        if (c == u'\\') {
            if (i + 1 < length) {
                // Read as a whole code point so that an escaped character outside the BMP keeps
                // both its surrogates. The escaped character is copied as it stands, which makes
                // `\$1` come out as "$1"; a lone backslash at the end is dropped.
                const UChar32 next = replacementTemplate.char32At(i + 1);
                out.append(next);
                i += 1 + U16_LENGTH(next);
            } else {
                i += 1;
            }
            continue;
        }
        if (c == u'$') {
            int32_t digitsEnd = i + 1;
            int32_t group = 0;
            while (digitsEnd < length && digitsEnd < i + 1 + maxDigits) {
                const char16_t d = replacementTemplate.charAt(digitsEnd);
                if (d < u'0' || d > u'9')
                    break;
                group = group * 10 + (d - u'0');
                ++digitsEnd;
            }
            // Without a digit after it, the dollar sign falls through to the plain copy below and
            // stays in the output.
            if (digitsEnd > i + 1) {
                if (group < ranges) {
                    UErrorCode status = U_ZERO_ERROR;
                    const int32_t start = matcher.start(group, status);
                    const int32_t end = matcher.end(group, status);
                    // A group that took no part in the match has a start of -1 and adds nothing,
                    // just as an empty group does.
                    if (U_SUCCESS(status) && start >= 0 && end > start) {
                        out.append(matcher.input(), start, end - start);
                    }
                }
                i = digitsEnd;
                continue;
            }
        }
        out.append(c);
        ++i;
    }
}

}  // namespace

std::optional<icu::UnicodeString> replaceAll(const icu::UnicodeString& text,
                                             const icu::UnicodeString& pattern, uint32_t flags,
                                             const icu::UnicodeString& replacementTemplate) {
    auto matcher = makeMatcher(pattern, flags, text);
    if (!matcher)
        return std::nullopt;
    icu::UnicodeString out;
    int32_t copiedUpTo = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_FAILURE(status))
            return std::nullopt;
        // Copies the stretch between the previous match and this one, then the expansion.
        // Replacing `\d` in "a1b2" with "<$0>" adds "a", "<1>", "b" and "<2>" in turn.
        out.append(text, copiedUpTo, start - copiedUpTo);
        appendExpansion(out, replacementTemplate, *matcher);
        copiedUpTo = end;
    }
    // The loop also ends when find() fails, for example on the time limit; the half-built result
    // is then discarded instead of being returned as if complete.
    if (U_FAILURE(status))
        return std::nullopt;
    out.append(text, copiedUpTo, text.length() - copiedUpTo);
    return out;
}

bool search(const icu::UnicodeString& text, const icu::UnicodeString& pattern, uint32_t flags) {
    auto matcher = makeMatcher(pattern, flags, text);
    if (!matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(status);
    // A bad pattern, a timeout and a plain miss all give false, so callers cannot tell them apart
    // here.
    return U_SUCCESS(status) && found;
}

icu::UnicodeString escapePattern(const icu::UnicodeString& literal) {
    icu::UnicodeString escaped;
    for (int32_t i = 0; i < literal.length(); ++i) {
        const char16_t c = literal.charAt(i);
        const bool asciiPunctuation = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                                      (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
        // Only punctuation gets a backslash, since one before a letter or digit can give it a
        // special meaning, as in `\d`. "a.b" becomes `a\.b`; surrogates lie outside these ranges
        // and are copied unchanged.
        if (asciiPunctuation)
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

}  // namespace dictova::icuregex
